#pragma once

#include "behavior/Node.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <cstdint>

namespace OrvModel {

// The choice field of UIScale.
enum class AAAA : int32_t {
  BBBB = 0,
  CCCC = 1,
  DDDD = 2,
};
BOOST_DESCRIBE_ENUM(AAAA, BBBB, CCCC, DDDD)

// Node: scales a UI (the factor and the choice are set from arguments); succeeds.
class UIScale : public Node {
 public:
  using Node::Node;

  float scale = 0;
  AAAA aaaa = AAAA::BBBB;

 protected:
  bool Run(BehaviorTree&, BTEnv&) override { return true; }

 private:
  BOOST_DESCRIBE_CLASS(UIScale, (Node), (scale, aaaa), (), ())
};

}  // namespace OrvModel
