#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "net/message/SessionFrameMessage.h"

#include <cstdint>
#include <deque>

namespace OrvModel {

// Spreads received frame bundles over engine frames: one bundle per frame, so the messages of
// one logical frame are handled together.
class ClientFrameComponent : public Component {
 public:
  // The Frame of the last bundle taken.
  int32_t Frame = 0;
  // Bundles waiting, oldest first.
  std::deque<SessionFrameMessage> Queue;

  // Queues a bundle that arrived on `session`.
  void Add(Session* session, std::shared_ptr<FrameMessage> frameMessage);
  // Takes one bundle and hands each of its messages to the root scene's dispatcher component.
  void Update();

  void Dispose() override;
};

class ClientFrameComponentUpdateSystem : public UpdateSystem<ClientFrameComponent> {
 public:
  void Update(ClientFrameComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
