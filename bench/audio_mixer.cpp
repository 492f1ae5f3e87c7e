// The mixer's CPU per second of sound it mixes, with 1, 8 and 32 looping voices (and a streamed
// music track beside them). SDL's disk driver writes to /dev/null without waiting for the device's
// pace, so the mixer runs flat out; the process's CPU time over the sound mixed meanwhile is the
// fraction of one core that real-time playback costs (median_cpu_fraction).
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/sdl_audio.h"
#include "engine/assets/audio_clip.h"
#include "engine/core/log.h"
#include "engine/media/audio_source.h"

namespace {

std::atomic<uint64_t> mixed_bytes{0};
void CountPostMix(void*, Uint8*, int len) { mixed_bytes.fetch_add(static_cast<uint64_t>(len)); }

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A stereo tone at the mixer's rate (no conversion while mixing).
std::shared_ptr<engine::AudioClip> Tone(double seconds, double hz) {
  auto frames = static_cast<size_t>(seconds * audio::SdlAudio::kRate);
  std::vector<uint8_t> pcm;
  pcm.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    auto v = static_cast<uint16_t>(
        static_cast<int16_t>(3000 * std::sin(2 * M_PI * hz * double(i) / audio::SdlAudio::kRate)));
    for (int c = 0; c < 2; ++c) {
      pcm.push_back(static_cast<uint8_t>(v));
      pcm.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return engine::AudioClip::Decode("tone", engine::EncodeWav(2, audio::SdlAudio::kRate, pcm), "bench");
}

void BM_Mixer(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  engine::Log::SetConsoleEnabled(false);
  auto mixer = audio::SdlAudio::Open();
  engine::Log::SetConsoleEnabled(true);
  if (!mixer) {
    state.SkipWithError("no mixer");
    return;
  }
  mixer->Install();
  auto sound = Tone(2, 440);
  auto music = Tone(12, 220);  // long enough to stream
  engine::VoiceParams loop{0.5f, 1, true};
  mixer->Start(*music, loop);
  for (int i = 0; i < state.range(0); ++i) mixer->Start(*sound, loop);
  Mix_SetPostMix(CountPostMix, nullptr);
  double cpu = 0, sound_seconds = 0;
  for (auto _ : state) {
    uint64_t b0 = mixed_bytes.load();
    double c0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double c1 = ProcessCpuSeconds();
    uint64_t b1 = mixed_bytes.load();
    cpu += c1 - c0;
    sound_seconds += static_cast<double>(b1 - b0) / audio::SdlAudio::kBytesPerSecond;
  }
  Mix_SetPostMix(nullptr, nullptr);
  state.counters["median_cpu_fraction"] = sound_seconds > 0 ? cpu / sound_seconds : 0;
  state.counters["sound_seconds_mixed"] = sound_seconds;
}
BENCHMARK(BM_Mixer)->Arg(1)->Arg(8)->Arg(32)->Iterations(25)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
