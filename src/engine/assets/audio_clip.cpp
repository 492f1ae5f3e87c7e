#include "engine/assets/audio_clip.h"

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
                                             const std::string& what) {
  Decoder decoder;
  {
    std::lock_guard lock(decoder_lock);
    decoder = InstalledDecoder();
  }
  auto clip = std::make_shared<AudioClip>();
  clip->set_name(name);
  clip->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  if (decoder) clip->data = decoder(what, clip->bytes);
  return clip;
}

void AudioClip::Reflect(ClassBuilder<AudioClip>& c) {
  c.Property("length", [](AudioClip& a) { return a.length(); });
}

}  // namespace engine
