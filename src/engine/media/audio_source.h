#pragma once
// A component that plays one clip at a time through the installed audio output.
#include <memory>

#include "engine/assets/audio_clip.h"
#include "engine/core/component.h"
#include "engine/media/audio_output.h"

namespace engine {

class AudioSource : public Component {
  ENGINE_OBJECT(AudioSource, Component)

 public:
  std::shared_ptr<AudioClip> clip;
  bool playOnAwake = true;

  float volume() const { return volume_; }
  void set_volume(float v);
  float pitch() const { return pitch_; }
  void set_pitch(float p);
  bool loop() const { return loop_; }
  void set_loop(bool l);
  bool mute() const { return mute_; }
  void set_mute(bool m);

  // Starts the clip from its beginning; a paused source resumes where it was.
  void Play();
  void Pause();
  void UnPause();
  void Stop();
  // Playing and not paused.
  bool isPlaying() const;
  // Seconds into the clip; 0 when nothing plays.
  float time() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  static void Reflect(ClassBuilder<AudioSource>& c);

 private:
  VoiceParams Params() const;
  void Apply();
  float volume_ = 1, pitch_ = 1;
  bool loop_ = false, mute_ = false, paused_ = false;
  uint64_t voice_ = 0;
};

}  // namespace engine
