#pragma once
// A real mixer playing into SDL's disk driver: tones made as WAV bytes, and the level of what the
// mixer wrote to the disk file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/sdl_audio.h"
#include "engine/assets/audio_clip.h"
#include "support/temp_dir.h"

namespace mediatest {

// A mono 16-bit sine tone as a WAV file.
inline std::vector<uint8_t> WavTone(double seconds, double amplitude = 0.5, double hz = 440,
                                    int rate = 22050) {
  auto frames = static_cast<uint32_t>(seconds * rate);
  std::vector<uint8_t> pcm;
  pcm.reserve(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = static_cast<uint16_t>(
        static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate))));
    pcm.push_back(static_cast<uint8_t>(v));
    pcm.push_back(static_cast<uint8_t>(v >> 8));
  }
  return engine::EncodeWav(1, rate, pcm);
}

// Waits (real time: the disk driver plays at the device's pace) until `done` or `seconds` pass.
inline bool WaitFor(const std::function<bool()>& done, double seconds,
                    const std::function<void()>& each = {}) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (each) each();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

inline void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class MixerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_path().c_str(), 1);
    mixer = audio::SdlAudio::Open();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->driver(), "disk");
    mixer->Install();
  }
  void TearDown() override { mixer.reset(); }

  std::string out_path() const { return dir.str() + "/mix.raw"; }
  size_t MixedBytes() const {
    std::ifstream f(out_path(), std::ios::binary | std::ios::ate);
    return f ? static_cast<size_t>(f.tellg()) : 0;
  }
  // Root mean square (0..1) of the 16-bit samples the mixer wrote in [from, to) bytes.
  double Level(size_t from, size_t to) const {
    std::ifstream f(out_path(), std::ios::binary);
    from &= ~size_t{3};
    f.seekg(static_cast<std::streamoff>(from));
    std::vector<int16_t> s((to - from) / 2);
    f.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    s.resize(static_cast<size_t>(f.gcount()) / 2);
    if (s.empty()) return 0;
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / s.size()) / 32768.0;
  }
  // The level of what is mixed over the next `seconds`, skipping what the device had buffered.
  double LevelOfNext(double seconds = 0.15) {
    size_t from = MixedBytes() + kLatencyBytes;
    Sleep(seconds + 0.05);
    return Level(from, MixedBytes());
  }

  // The device's buffers in flight, with room to spare.
  static constexpr size_t kLatencyBytes = 4 * 512 * 4;
  testsupport::TempDir dir;
  std::unique_ptr<audio::SdlAudio> mixer;
};

// A sine of amplitude a has the level a / sqrt(2).
inline double ToneLevel(double amplitude) { return amplitude / std::sqrt(2.0); }

}  // namespace mediatest
