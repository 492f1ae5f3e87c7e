#pragma once
// Animators play states by name. With a controller (an asset), layer 0's state is a clip: its
// pose is applied and its events fired every Update(). Without one, the template's state names and
// lengths only keep time. Per layer: the current state and its normalized time (0 at the start,
// 1 at the end of one pass; a looping state keeps growing, an ended one holds at 1 and shows its
// last frame).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/anim/clip_binding.h"
#include "engine/core/component.h"

namespace engine {

class AnimatorStateInfo : public Object {
  ENGINE_OBJECT(AnimatorStateInfo, Object)

 public:
  std::string name;
  float normalizedTime = 0;
  float length = 0;  // seconds of one pass
  float speed = 1;
  bool loop = false;
  int shortNameHash = 0;
  bool IsName(const std::string& n) const { return n == name; }
  static void Reflect(ClassBuilder<AnimatorStateInfo>& c);
};

class Animator : public Component {
  ENGINE_OBJECT(Animator, Component)

 private:
  // What a frame reads comes first, next to the component's own fields, so a frame over many
  // animators touches few cache lines of each; layer 0 sits in the animator itself (no heap block
  // of its own), other layers are rare.
  struct Layer {
    double normalizedTime = 0;
    float length = 0;
    float speed = 1;
    bool loop = true;
    bool fresh = true;  // entered since the last advance: an event at the start time fires
    std::string state;
  };
  bool has_base_ = false;

 public:
  float speed = 1;  // 0 freezes every layer

 private:
  std::unique_ptr<std::map<int, Layer>> others_;  // null while there are none
  Layer base_;
  ClipBinding pose_;  // layer 0's clip

 public:
  // Template data: the controller; or, without one, state names and optional lengths (seconds).
  std::shared_ptr<AnimatorController> controller;
  // The state layer 0 enters when created ("": the controller's default).
  std::string DefaultState;
  std::vector<std::string> States;
  std::vector<float> StateLengths;

  // Enters `state` at `normalizedTime`; an unknown state is refused with a warning.
  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  // Empty when the layer has not entered a state.
  std::string GetCurrentStateName(int layer) const;
  float GetCurrentNormalizedTime(int layer) const;
  bool IsInState(int layer, const std::string& state) const { return GetCurrentStateName(layer) == state; }
  // A layer that has not entered a state reports a state without a name at time 0.
  std::shared_ptr<AnimatorStateInfo> GetCurrentAnimatorStateInfo(int layer) const;
  static int StringToHash(const std::string& name) { return StateNameHash(name); }
  // Advances by `dt` seconds (times speed) and applies layer 0's pose: what Update() does.
  void Advance(float dt);

  void Awake() override;
  void Update() override;
  static void Reflect(ClassBuilder<Animator>& c);

 private:
  const Layer* FindLayer(int layer) const;
  float StateLength(const std::string& state) const;
  void AdvanceLayer(int index, Layer& layer, float dt);
};

}  // namespace engine
