#pragma once

#include "content/ContentTypes.h"
#include "core/Assembly.h"
#include "core/ComponentFactory.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/media/Animator.h"
#include "platform/engine/media/AudioListener.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/scene/Camera.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/SceneTypes.h"
#include "scene/unit/MoveComponent.h"
#include "scene/unit/Unit.h"
#include "support/FrameworkFixture.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace OrvTest {

// The scene components' systems registered, a clean engine scene and engine time; frames are
// stepped by hand with a given frame time.
class SceneFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    ResetEngine();
    Engine::RegisterAnimatorComponents();
    Engine::RegisterAudioComponents();
    Engine::RegisterCameraComponents();
    OrvModel::RegisterContentEngineComponents();
    RegisterModule(OrvModel::Assembly("SceneTest")
                       .Append(OrvModel::ContentResourceTypes())
                       .Append(OrvModel::SceneComponentTypes()));
  }
  void TearDown() override {
    FrameworkFixture::TearDown();
    ResetEngine();
  }

  static void ResetEngine() {
    Engine::SceneManager::Reset();
    Engine::Application::Reset();
    Engine::AudioListener::Reset();
    Engine::Host::Reset();
  }

  // One frame of the framework's passes with this frame time.
  static void Frame(float deltaTime) {
    Engine::Time::BeginFrame(deltaTime);
    OrvModel::Game::EventSystem()->Update();
    OrvModel::Game::EventSystem()->LateUpdate();
  }

  // A unit with a scene object at `position` (a root object) and a MoveComponent.
  static OrvModel::Unit* MakeUnit(int64_t id, const glm::vec3& position = glm::vec3(0.0f)) {
    auto* unit = OrvModel::ComponentFactory::CreateWithId<OrvModel::Unit>(id);
    auto* object = Engine::SceneObject::Create("Unit" + std::to_string(id));
    object->localPosition = position;
    unit->SetSceneObject(object);
    unit->AddComponent<OrvModel::MoveComponent>();
    return unit;
  }
};

// Whether two rotations are the same turn (q and -q are).
inline bool SameRotation(const glm::quat& a, const glm::quat& b, float tolerance = 1e-5f) {
  return std::abs(std::abs(glm::dot(a, b)) - 1.0f) < tolerance;
}

}  // namespace OrvTest
