#include "core/Component.h"

#include "core/Entity.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/IdGenerater.h"
#include "core/ObjectPool.h"

namespace OrvModel {

Component::Component() : instanceId_(IdGenerater::GenerateId()) {}

Component::~Component() = default;

Entity* Component::GetEntity() const { return dynamic_cast<Entity*>(parent_.get()); }

void Component::SetIsFromPool(bool value) {
  isFromPool_ = value;
  if (!value) return;
  if (instanceId_ == 0) instanceId_ = IdGenerater::GenerateId();
  Game::EventSystem()->Add(this);
}

void Component::Dispose() {
  if (instanceId_ == 0) return;
  // The tables below may hold the last references; keep the instance alive for the whole call
  // (unless nothing owns it yet, as for an instance that no Ref has taken over).
  Ref<Component> keep(UseCount() > 0 ? this : nullptr);

  Game::EventSystem()->Remove(instanceId_);
  instanceId_ = 0;
  registeredId_ = 0;  // the passes drop it even if it was held under another id
  if (isFromPool_) {
    // Back to the pool when the last reference goes: after the destroy systems, the rest of an
    // override's disposal and the entity's children, whoever started the disposal.
    if (keep) {
      returnToPool_ = true;
    } else {
      Game::ObjectPool()->Recycle(this);
    }
  }
  Game::EventSystem()->Destroy(this);
}

bool Component::KeepOnLastRelease() const noexcept {
  if (!returnToPool_) return false;
  returnToPool_ = false;
  ObjectPool* pool = ObjectPool::Current();
  if (pool == nullptr || pool->Generation() != poolGeneration_) return false;
  pool->Recycle(const_cast<Component*>(this));
  return true;
}

}  // namespace OrvModel
