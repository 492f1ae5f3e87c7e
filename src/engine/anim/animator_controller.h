#pragma once
// Animator controllers: the states layer 0 of an animator plays (docs/formats.md, "Animator
// controllers"). A state is a clip with its own speed and looping.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/anim/clip.h"

namespace engine {

struct AnimatorStateDef {
  std::string name;
  std::shared_ptr<AnimationClip> clip;  // null: a state without a pose, of `length` seconds
  float speed = 1;
  bool loop = false;
  float length = 0;
  int hash = 0;  // Animator::StringToHash(name)
};

class AnimatorController : public Object {
  ENGINE_OBJECT(AnimatorController, Object)

 public:
  static constexpr size_t kMaxStates = 1024;
  std::vector<AnimatorStateDef> states;
  std::string defaultState;  // "" when the controller has no states

  const AnimatorStateDef* Find(std::string_view name) const;
  // Throws ClipError "<what>: <item>: <fault>"; clips come through `load_ref`.
  static std::shared_ptr<AnimatorController> Decode(std::span<const uint8_t> bytes, const std::string& what,
                                                    const RefLoader& load_ref);
  static std::shared_ptr<AnimatorController> Parse(const nlohmann::json& j, const std::string& what,
                                                   const RefLoader& load_ref);
  static void Reflect(ClassBuilder<AnimatorController>& c);
};

// 32-bit FNV-1a of the name, as a signed number: the state hash scripts compare.
int StateNameHash(std::string_view name);

}  // namespace engine
