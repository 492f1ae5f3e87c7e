#pragma once
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Animation helpers for the scripts.
class AnimationUtility : public engine::Object {
  ENGINE_OBJECT(AnimationUtility, engine::Object)

 public:
  // Shows the named legacy animation's pose at start_time at once, then plays it from there.
  static void PlayAnimationInFrame(engine::GameObject* object, const std::string& name, float start_time);
  // The pieces between every "[" and "]" (empty pieces kept): "a[b]c" gives "a", "b", "c".
  static std::vector<std::string> SplitSpecificDescription(const std::string& raw);

  static void Reflect(engine::ClassBuilder<AnimationUtility>& c);
};

}  // namespace Kelmora
