#pragma once

#include <boost/describe/enum.hpp>

#include <cstdint>

namespace OrvModel {

// Engine scenes and server scene kinds; the member name is the engine scene's name.
enum class SceneType : int32_t {
  Share = 0,
  Game = 1,
  Login = 2,
  Lobby = 3,
  Map = 4,
  Launcher = 5,
  Robot = 6,
  BehaviorTreeScene = 7,
  RobotClient = 8,
  Realm = 9,
};
BOOST_DESCRIBE_ENUM(SceneType, Share, Game, Login, Lobby, Map, Launcher, Robot, BehaviorTreeScene, RobotClient, Realm)

}  // namespace OrvModel
