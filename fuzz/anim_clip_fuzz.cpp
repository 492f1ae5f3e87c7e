// Clip and controller files as they come in downloaded bundles: the first byte picks which; the
// rest is read. A read clip plays on a small object tree through an animator for a few frames of
// varied length (curves, sprite swaps, events and every kind of target). Bad data is refused with
// a ClipError; nothing may crash or hang, and a played state's time stays where its wrap says.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/anim/animator.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/engine_types.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  engine::RegisterEngineTypes();
  return 0;
}

namespace {

std::shared_ptr<engine::AnimationClip> SmallClip() {
  auto c = engine::AnimationClip::Parse(
      nlohmann::json::parse(
          R"({"wrap": "loop", "length": 1, "curves": [{"field": "scale.x", "keys": [[0, 1], [1, 2]]}]})"),
      "seed", nullptr);
  c->set_name("Small");
  return c;
}

void Play(const std::shared_ptr<engine::AnimatorController>& controller) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  engine::GameObject* root = world.CreateGameObject("Root");
  root->AddComponent<engine::CanvasGroup>();
  root->AddComponent<engine::RectTransform>();
  engine::GameObject* label = world.CreateGameObject("Label", root->transform());
  label->AddComponent<engine::Text>();
  engine::GameObject* icon = world.CreateGameObject("Icon", root->transform());
  icon->AddComponent<engine::SpriteRenderer>();
  auto* animator = root->AddComponent<engine::Animator>();
  animator->controller = controller;
  for (const auto& state : controller->states) {
    animator->Play(state.name, 0, 0.25f);
    for (float dt : {0.0f, 0.016f, 0.5f, 7.0f, 1e6f}) {
      animator->Advance(dt);
      float t = animator->GetCurrentNormalizedTime(0);
      if (!state.loop && (t < 0 || t > 1)) fuzzsupport::Broken("a clamped state left [0, 1]");
    }
  }
  world.DestroySceneObjects();
  world.Step(*clock, 0.02);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  try {
    if (data[0] & 1) {
      auto small = SmallClip();
      auto controller = engine::AnimatorController::Decode(
          bytes, "fuzz.controller.json", [&](const nlohmann::json&) { return engine::ToValue(small); });
      Play(controller);
    } else {
      auto clip = engine::AnimationClip::Decode(bytes, "fuzz.anim.json", nullptr);
      clip->set_name("Fuzz");
      auto controller = std::make_shared<engine::AnimatorController>();
      controller->states.push_back({"Fuzz", clip, 1, clip->loop, clip->length, 0});
      Play(controller);
    }
  } catch (const engine::ClipError&) {
    // Refused.
  }
  return 0;
}
