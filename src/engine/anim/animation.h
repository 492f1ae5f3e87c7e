#pragma once
// The legacy animation component: named states, each a clip with its own time, speed, weight and
// enabled flag; one plays at a time (Play stops the others). Update() advances the playing state,
// applies its pose and fires its events; Sample() applies the enabled states at their times.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/clip_binding.h"
#include "engine/core/component.h"

namespace engine {

class AnimationState : public Object {
  ENGINE_OBJECT(AnimationState, Object)

 public:
  std::string name;
  std::shared_ptr<AnimationClip> clip;  // null: a state that only keeps time
  float length = 0;                     // seconds
  float time = 0;
  float speed = 1;
  float weight = 1;
  bool enabled = false;
  bool loop = false;

  float normalizedTime() const { return length > 0 ? time / length : 0; }
  void set_normalizedTime(float t) { time = t * length; }
  static void Reflect(ClassBuilder<AnimationState>& c);

 private:
  friend class Animation;
  ClipBinding binding_;
  bool fresh_ = true;
};

class Animation : public Component {
  ENGINE_OBJECT(Animation, Component)

 public:
  // Template data: clip assets (each a state named after its clip), the one played when the
  // object wakes (with playAutomatically), and names with lengths of states without a clip.
  std::vector<std::shared_ptr<AnimationClip>> clips;
  std::shared_ptr<AnimationClip> clip;
  bool playAutomatically = true;
  std::vector<std::string> Clips;
  std::vector<float> ClipLengths;

  void AddClip(const std::string& name, float length, bool loop = false);
  void AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name);
  // Null for a state this component does not have.
  AnimationState* GetState(const std::string& name);
  std::shared_ptr<AnimationState> GetStateShared(const std::string& name);
  // Plays the named state from its current time and stops the others; false when absent.
  bool Play(const std::string& name);
  // Plays the default clip's state.
  bool Play();
  // Stops and rewinds every state (or the named one).
  void Stop();
  void Stop(const std::string& name);
  bool isPlaying() const { return !playing_.empty(); }
  bool IsPlaying(const std::string& name) const { return playing_ == name; }
  // Applies the enabled states (weight above 0) at their current times, in name order.
  void Sample();
  // (state, time) of each pose the last Sample applied.
  const std::vector<std::pair<std::string, float>>& last_sample() const { return last_sample_; }

  void Awake() override;
  void Update() override;
  static void Reflect(ClassBuilder<Animation>& c);

 private:
  void Pose(AnimationState& s);
  std::map<std::string, std::shared_ptr<AnimationState>> states_;
  std::string playing_;
  std::vector<std::pair<std::string, float>> last_sample_;
};

}  // namespace engine
