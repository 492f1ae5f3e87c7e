#pragma once
// Legacy animation data model: named clips, each with a state (time, speed, enabled), one of
// which plays at a time. The pose itself is a backend's; Sample records what it would show.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"

namespace engine {

struct AnimationState {
  std::string name;
  float length = 0;  // seconds
  float time = 0;
  float speed = 1;
  bool enabled = false;
  bool loop = false;
};

class Animation : public Component {
  ENGINE_OBJECT(Animation, Component)

 public:
  // Template data: clip names and their lengths in seconds (a missing length is 0).
  std::vector<std::string> Clips;
  std::vector<float> ClipLengths;

  void AddClip(const std::string& name, float length, bool loop = false);
  // Null for a clip this component does not have.
  AnimationState* GetState(const std::string& name);
  // Plays the named clip from its state's current time and stops the others; false when absent.
  bool Play(const std::string& name);
  void Stop();
  bool isPlaying() const { return !playing_.empty(); }
  bool IsPlaying(const std::string& name) const { return playing_ == name; }
  // Applies the enabled states' poses at their current times.
  void Sample();
  // (state, time) of each pose the last Sample applied.
  const std::vector<std::pair<std::string, float>>& last_sample() const { return last_sample_; }

  void Awake() override;
  void Update() override;
  static void Reflect(ClassBuilder<Animation>& c);

 private:
  std::map<std::string, AnimationState> states_;
  std::string playing_;
  std::vector<std::pair<std::string, float>> last_sample_;
};

}  // namespace engine
