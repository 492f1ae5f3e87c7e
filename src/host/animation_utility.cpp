/*
 * Jumps a legacy animation to a given time and splits description text at square brackets, both as
 * static methods that Reflect registers for the scripts.
 */
#include "host/animation_utility.h"

#include "engine/anim/animation.h"
#include "engine/core/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AnimationUtility, "Kelmora.AnimationUtility")

void AnimationUtility::PlayAnimationInFrame(engine::GameObject* object, const std::string& name,
                                            float start_time) {
  // A null object, a missing component and an unknown name all end in the one warning below, which
  // therefore tests the object again.
  auto* animation = object ? object->GetComponent<engine::Animation>() : nullptr;
  engine::AnimationState* state = animation ? animation->GetState(name) : nullptr;
  if (!state) {
    engine::Log::WarningF("PlayAnimationInFrame: '{}' has no animation '{}'",
                          object ? object->name() : "null", name);
    return;
  }
  state->time = start_time;
  // Sampling applies enabled states only, so the state is on for the sample.
  state->enabled = true;
  animation->Sample();
  state->enabled = false;
  animation->Play(name);
}

std::vector<std::string> AnimationUtility::SplitSpecificDescription(const std::string& raw) {
  // Starting with one empty piece keeps back() valid from the first character on; an empty text
  // gives one empty piece, and "[a]" gives "", "a", "".
  std::vector<std::string> pieces(1);
  for (char ch : raw) {
    if (ch == '[' || ch == ']')
      pieces.emplace_back();
    else
      pieces.back().push_back(ch);
  }
  return pieces;
}

void AnimationUtility::Reflect(engine::ClassBuilder<AnimationUtility>& c) {
  c.StaticMethod("PlayAnimationInFrame", &AnimationUtility::PlayAnimationInFrame);
  c.StaticMethod("SplitSpecificDescription", &AnimationUtility::SplitSpecificDescription);
}

}  // namespace Kelmora
