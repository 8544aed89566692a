#pragma once

#include <boost/describe/enum.hpp>

#include <cstdint>

namespace OrvModel {

// Kinds of server process as 32-bit flags; stored as the names of the set flags.
enum class AppType : int32_t {
  None = 0,
  Manager = 1,
  Realm = 1 << 1,
  Gate = 1 << 2,
  Http = 1 << 3,
  DB = 1 << 4,
  Location = 1 << 5,
  Map = 1 << 6,
  GM = 1 << 7,
  Login = 1 << 8,
  Community = 1 << 9,
  Match = 1 << 10,
  Fight = 1 << 11,
  Robot = 1 << 29,
  Benchmark = 1 << 30,
  Client = INT32_MIN,  // the top bit
  AllServer = Manager | Realm | Gate | Http | DB | Location | Map | GM | Login | Community | Match | Fight,
};
BOOST_DESCRIBE_ENUM(AppType, None, Manager, Realm, Gate, Http, DB, Location, Map, GM, Login, Community, Match,
                    Fight, Robot, Benchmark, Client, AllServer)

}  // namespace OrvModel
