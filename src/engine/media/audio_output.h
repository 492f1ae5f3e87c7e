#pragma once
// The device and mixer behind audio sources. The app installs one (src/audio/); without one,
// sources keep their state and nothing is heard.
#include <cstdint>

#include "engine/assets/audio_clip.h"

namespace engine {

struct VoiceParams {
  float volume = 1;  // 0..1, mute already applied
  float pitch = 1;
  bool loop = false;
};

// A playing clip is a voice, named by a number that is never reused; 0 is no voice. A voice that
// ended, was stopped or was dropped for a newer one reads as not playing.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual uint64_t Start(const AudioClip& clip, const VoiceParams& params) = 0;
  virtual void Set(uint64_t voice, const VoiceParams& params) = 0;
  virtual void SetPaused(uint64_t voice, bool paused) = 0;
  virtual void Stop(uint64_t voice) = 0;
  // True while the voice is alive, paused or not.
  virtual bool Alive(uint64_t voice) = 0;
  // Seconds of the clip played so far.
  virtual double Time(uint64_t voice) = 0;

  // The output sources play through; null when none is installed.
  static AudioOutput* Installed();
  // The caller keeps it alive until it installs null.
  static void Install(AudioOutput* output);
};

}  // namespace engine
