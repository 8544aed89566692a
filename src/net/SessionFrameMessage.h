#pragma once

#include "core/Object.h"
#include "net/OuterMessage.pb.h"

#include <memory>

namespace OrvModel {

class Session;

// A frame bundle and the session it arrived on, queued for ClientFrameComponent.
struct SessionFrameMessage {
  Ref<Session> Session;
  std::shared_ptr<OrvModel::FrameMessage> FrameMessage;
};

}  // namespace OrvModel
