/*
 * Builds audio clips through one process-wide decoder and writes PCM samples as WAV. SetDecoder
 * and Decode share that decoder under a mutex. A clip made before a decoder is installed keeps its
 * bytes and has null data.
 */
#include "engine/assets/audio_clip.h"

#include <cstring>
#include <mutex>

namespace engine {

ENGINE_DEFINE_TYPE(AudioClip, "engine.AudioClip")

namespace {
std::mutex decoder_lock;
AudioClip::Decoder& InstalledDecoder() {
  static AudioClip::Decoder d;
  return d;
}
}  // namespace

void AudioClip::SetDecoder(Decoder decoder) {
  std::lock_guard lock(decoder_lock);
  InstalledDecoder() = std::move(decoder);
}

std::shared_ptr<AudioClip> AudioClip::Decode(const std::string& name, std::vector<uint8_t> bytes,
                                             const std::string& what, Keep keep) {
  Decoder decoder;
  {
    // The decoder is copied under the lock and called after its release, so slow decodes do not
    // block each other.
    std::lock_guard lock(decoder_lock);
    decoder = InstalledDecoder();
  }
  auto clip = std::make_shared<AudioClip>();
  clip->set_name(name);
  clip->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  if (decoder) clip->data = decoder(what, clip->bytes, keep);
  return clip;
}

void AudioClip::Reflect(ClassBuilder<AudioClip>& c) {
  c.Property("length", [](AudioClip& a) { return a.length(); });
}

std::vector<uint8_t> EncodeWav(int channels, int rate, std::span<const uint8_t> pcm) {
  std::vector<uint8_t> out(44 + pcm.size());
  uint8_t* at = out.data();
  auto tag = [&](const char* t) {
    std::memcpy(at, t, 4);
    at += 4;
  };
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<uint8_t>(v >> (8 * i));
  };
  auto size = static_cast<uint32_t>(pcm.size());
  tag("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  le(36 + size, 4);
  tag("WAVE");
  tag("fmt ");
  le(16, 4);
  le(1, 2);
  le(static_cast<uint32_t>(channels), 2);
  le(static_cast<uint32_t>(rate), 4);
  // Two bytes per sample: 2 channels at 44100 Hz give 176400 bytes a second.
  le(static_cast<uint32_t>(rate * channels * 2), 4);
  le(static_cast<uint32_t>(channels * 2), 2);
  le(16, 2);
  tag("data");
  le(size, 4);
  if (!pcm.empty()) std::memcpy(at, pcm.data(), pcm.size());
  return out;
}

}  // namespace engine
