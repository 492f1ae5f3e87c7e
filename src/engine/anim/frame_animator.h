#pragma once
// Sprite-sheet animation: clips of frames (each a sprite shown for its duration) swapped into the
// Image (else the SpriteRenderer) on the object, played once (holding the last frame) or looping.
// Clips are clip assets with "frames" (docs/formats.md) or made by scripts with AddClip.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/clip_binding.h"
#include "engine/core/component.h"

namespace engine {

class FrameAnimator : public Component {
  ENGINE_OBJECT(FrameAnimator, Component)

 public:
  // Template data: the clips (named after their assets), the one played looping on waking
  // ("": none) and the playback speed.
  std::vector<std::shared_ptr<AnimationClip>> clips;
  std::string defaultClip;
  float speed = 1;

  // A clip of `sprites` shown for `durations` seconds each; false (with a warning) when the lists
  // differ in length, are empty or a duration is not above 0.
  bool AddClip(const std::string& name, std::vector<std::shared_ptr<Sprite>> sprites,
               const std::vector<float>& durations);
  // Plays from the first frame; false (with a warning) for an unknown clip.
  bool Play(const std::string& name, bool loop = true);
  bool PlayOnce(const std::string& name) { return Play(name, false); }
  // Stops on the frame shown.
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  const std::string& currentClip() const { return current_; }
  // Index of the frame shown (0 before any play).
  int frame() const;
  // Seconds of one pass of the current clip (or the named one); 0 when there is none.
  float duration() const { return clip_ ? clip_->length : 0; }
  float GetDuration(const std::string& name) const;
  float time() const { return static_cast<float>(time_); }

  void Awake() override;
  void Update() override;
  static void Reflect(ClassBuilder<FrameAnimator>& c);

 private:
  std::shared_ptr<AnimationClip> Find(const std::string& name) const;
  void Show();
  float ShownTime() const;
  std::vector<std::shared_ptr<AnimationClip>> added_;
  std::shared_ptr<AnimationClip> clip_;
  std::string current_;
  ClipBinding binding_;
  double time_ = 0;
  bool loop_ = true, playing_ = false;
};

}  // namespace engine
