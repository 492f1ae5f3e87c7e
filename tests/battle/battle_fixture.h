/*
 * Gives each test its own world, whose time moves as the test steps it, and captures log output
 * alongside. A derived fixture that overrides SetUp must call this one, or the log sink is not
 * added.
 */
#pragma once
// A bare world on a manual clock for the battle components, and small recorders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"

namespace battletest {

class CountingCallback : public engine::Callable {
 public:
  engine::Value Call(std::span<const engine::Value>) override {
    // Counted before the hook runs, so on_call already sees the new total.
    ++calls;
    if (on_call) on_call();
    return {};
  }
  int calls = 0;
  std::function<void()> on_call;
};

class BattleWorld : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::AddSink(log); }
  // Log is reached through static calls, so the sink must come off before the next test adds its
  // own.
  void TearDown() override { engine::Log::RemoveSink(log); }
  engine::GameObject* Make(const std::string& name, engine::GameObject* parent = nullptr) {
    return world->CreateGameObject(name, parent ? parent->transform() : nullptr);
  }
  engine::SpriteRenderer* Sprite(const std::string& name, engine::GameObject* parent) {
    return Make(name, parent)->AddComponent<engine::SpriteRenderer>();
  }
  void Frames(int n, double dt = 1.0 / 30) {
    for (int i = 0; i < n; ++i) world->Step(*clock, dt);
  }
  // Declared before world, whose initializer takes it; members are built in declaration order.
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>(clock);
  std::shared_ptr<engine::CaptureLogSink> log = std::make_shared<engine::CaptureLogSink>();
};

}  // namespace battletest
