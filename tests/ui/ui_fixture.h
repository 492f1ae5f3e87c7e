#pragma once
// A screen of 200 x 100 pixels with an event system and an overlay canvas, driven frame by frame
// through real pointer input.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace uitest {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Input::Reset();
    engine::Screen::SetSize(200, 100);
    world.CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
    auto* root = world.CreateGameObject("Canvas");
    root->AddComponent<engine::RectTransform>();
    canvas = root->AddComponent<engine::Canvas>();
    canvas->FitToScreen({200, 100});
    world.Step(*clock, 0);  // the first frame has no frame time
  }
  void TearDown() override { engine::Input::Reset(); }

  // An image of `size` centred `pos` from the canvas centre.
  engine::GameObject* Element(const char* name, engine::Vector2 pos, engine::Vector2 size,
                              engine::GameObject* parent = nullptr) {
    auto* go = world.CreateGameObject(name, (parent ? parent : canvas->gameObject())->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(pos);
    go->AddComponent<engine::Image>();
    return go;
  }
  void Frames(int n = 1, double dt = 1.0 / 32) {
    for (int i = 0; i < n; ++i) world.Step(*clock, dt);
  }
  void Press(engine::Vector2 at) {
    engine::Input::FeedMouseButton(0, true, at);
    Frames();
  }
  void Release(engine::Vector2 at) {
    engine::Input::FeedMouseButton(0, false, at);
    Frames();
  }
  void Click(engine::Vector2 at) {
    Press(at);
    Release(at);
  }

  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  engine::Canvas* canvas = nullptr;
};

}  // namespace uitest
