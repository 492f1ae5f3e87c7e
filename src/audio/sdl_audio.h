#pragma once
// The audio device and mixer: SDL2's audio with SDL2_mixer. Short clips are decoded to samples
// when loaded and play on one of the mixer's channels; long clips (music) stay as bytes and stream
// through the mixer's one music stream. When every channel is busy the oldest sound is dropped;
// the music is never dropped for a sound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/audio_output.h"

namespace audio {

class SdlAudio : public engine::AudioOutput {
 public:
  static constexpr int kVoices = 32;
  // Clips longer than this many seconds stream.
  static constexpr double kStreamAbove = 10.0;
  static constexpr int kRate = 44100;

  // Opens the device. Without a usable device it plays into SDL's "dummy" driver and says so once
  // in the log; null only when even that fails (logged).
  static std::unique_ptr<SdlAudio> Open(int voices = kVoices);
  ~SdlAudio() override;

  // Decodes or checks a clip's bytes (`Keep::Whole`: decoded however long it is); throws
  // std::runtime_error starting with `what`.
  std::shared_ptr<engine::ClipData> Load(const std::string& what,
                                         std::shared_ptr<const std::vector<uint8_t>> bytes,
                                         engine::AudioClip::Keep keep = engine::AudioClip::Keep::MayStream);
  // Installs this output for audio sources and its Load as the clip decoder (and removes both
  // again when destroyed).
  void Install();

  uint64_t Start(const engine::AudioClip& clip, const engine::VoiceParams& params) override;
  void Set(uint64_t voice, const engine::VoiceParams& params) override;
  void SetPaused(uint64_t voice, bool paused) override;
  void Stop(uint64_t voice) override;
  bool Alive(uint64_t voice) override;
  double Time(uint64_t voice) override;

  const std::string& driver() const { return driver_; }
  int voices() const { return static_cast<int>(channels_.size()); }
  // Bytes per second of the mixed output (16-bit stereo).
  static constexpr int kBytesPerSecond = kRate * 4;

 private:
  struct Channel;
  SdlAudio() = default;
  int ChannelOf(uint64_t voice) const;
  int FreeChannel();
  std::vector<std::unique_ptr<Channel>> channels_;
  uint64_t next_voice_ = 1;
  uint64_t music_voice_ = 0;
  double music_length_ = 0;
  bool installed_ = false;
  std::string driver_;
};

}  // namespace audio
