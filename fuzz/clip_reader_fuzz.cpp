// Feeds arbitrary bytes to the clip reader the game uses for sounds and music (format sniffing,
// SDL_mixer's WAV, Ogg Vorbis and MP3 decoders), with the mixer open on SDL's dummy driver. A clip
// is either refused with an error naming it or has a finite, positive length; a decoded one is
// played and stopped.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sdl_audio.h"
#include "engine/core/log.h"

namespace {
std::unique_ptr<audio::SdlAudio> fuzz_mixer;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  fuzz_mixer = audio::SdlAudio::Open();
  if (!fuzz_mixer) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  std::shared_ptr<engine::ClipData> clip;
  try {
    clip = fuzz_mixer->Load("'fuzz' in 'fuzz.bundle'", bytes);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("'fuzz' in 'fuzz.bundle'", 0) != 0) std::abort();
    return 0;
  }
  if (!clip || !std::isfinite(clip->length) || clip->length < 0) std::abort();
  if (!clip->streamed && clip->length <= 0) std::abort();
  if (!clip->streamed) {
    engine::AudioClip c;
    c.data = clip;
    uint64_t voice = fuzz_mixer->Start(c, {});
    fuzz_mixer->Stop(voice);
  }
  return 0;
}
