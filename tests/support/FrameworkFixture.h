#pragma once

#include "core/Assembly.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "support/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace OrvTest {

// A fresh registry for every test, a capturing log, and the test's own module registered as Model.
class FrameworkFixture : public ::testing::Test {
 protected:
  void SetUp() override { OrvModel::Game::Close(); }
  void TearDown() override { OrvModel::Game::Close(); }

  // Registers the module under DLLType::Model (rebuilding the registries, running a load pass).
  void RegisterModule(OrvModel::Assembly assembly) {
    OrvModel::Game::EventSystem()->Add(OrvModel::DLLType::Model, std::move(assembly));
  }

  CapturingLogSink log;
};

}  // namespace OrvTest
