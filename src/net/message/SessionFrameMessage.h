#pragma once

#include "core/Object.h"
#include "net/message/OuterMessage.pb.h"
#include "net/session/Session.h"

#include <memory>

namespace OrvModel {

// A frame bundle and the session it arrived on, queued for ClientFrameComponent.
struct SessionFrameMessage {
  Ref<OrvModel::Session> Session;
  std::shared_ptr<OrvModel::FrameMessage> FrameMessage;
};

}  // namespace OrvModel
