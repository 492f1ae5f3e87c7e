/*
 * Plays generated tones through AudioSource on a real mixer and judges them by state, position and
 * the loudness of what was mixed. Clip decodes the bytes, Source attaches the clip to a component
 * in the test's world, and MixerFixture measures the output file. Playback runs in real time, so
 * the tests sleep and compare within tolerances. The last test stops at decoding, where broken
 * bytes must throw.
 */
#include "engine/media/audio_source.h"

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "media/audio_fixture.h"

namespace {

using mediatest::MixerFixture;
using mediatest::ToneLevel;
using mediatest::WavTone;

std::shared_ptr<engine::AudioClip> Clip(std::vector<uint8_t> bytes, const std::string& name = "tone") {
  return std::static_pointer_cast<engine::AudioClip>(
      engine::DecodeAsset(engine::AssetKind::Sound, name, std::move(bytes), "sounds.bundle", {}));
}

class AudioSourceTest : public MixerFixture {
 protected:
  engine::AudioSource* Source(std::shared_ptr<engine::AudioClip> clip, bool loop = false, float volume = 1) {
    auto* go = world.CreateGameObject("player");
    auto* s = go->AddComponent<engine::AudioSource>();
    // Switched off so that sound starts at the test's own Play call.
    s->playOnAwake = false;
    s->clip = std::move(clip);
    s->set_loop(loop);
    s->set_volume(volume);
    return s;
  }
  // The fixture's TearDown resets the mixer before members are destroyed, so this world and its
  // sources outlive it.
  engine::World world;
};

TEST_F(AudioSourceTest, AShortClipIsDecodedWithItsLengthPlaysForItAndEnds) {
  auto clip = Clip(WavTone(0.3));
  ASSERT_TRUE(clip->data);
  EXPECT_FALSE(clip->data->streamed);
  EXPECT_NEAR(clip->length(), 0.3, 0.01);
  auto* s = Source(clip);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  mediatest::Sleep(0.1);
  EXPECT_TRUE(s->isPlaying());
  float at = s->time();
  // After 0.1 s of sleep the position may lag by the device's buffering, hence the loose lower
  // bound.
  EXPECT_GT(at, 0.05f);
  EXPECT_LT(at, 0.3f);
  ASSERT_TRUE(mediatest::WaitFor([&] { return !s->isPlaying(); }, 2.0));
  EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(AudioSourceTest, VolumeAndMuteScaleTheMixedOutput) {
  auto* s = Source(Clip(WavTone(3, 0.5)), true);
  s->Play();
  double full = LevelOfNext();
  // Amplitude 0.5 gives 0.5 / sqrt(2), about 0.354; volume 0.5 halves that to about 0.177.
  EXPECT_NEAR(full, ToneLevel(0.5), 0.03);
  struct Case {
    float volume;
    bool mute;
    double level;
  } cases[] = {{0.5f, false, ToneLevel(0.25)},
               {0.25f, false, ToneLevel(0.125)},
               {1, true, 0},
               {1, false, ToneLevel(0.5)}};
  // The last case goes back to full volume unmuted, showing that mute left nothing behind.
  for (const Case& c : cases) {
    s->set_volume(c.volume);
    s->set_mute(c.mute);
    EXPECT_NEAR(LevelOfNext(), c.level, 0.02) << "volume " << c.volume << " mute " << c.mute;
  }
}

TEST_F(AudioSourceTest, PauseHoldsTheClipAndPlayResumesWhereItWas) {
  auto* s = Source(Clip(WavTone(3)));
  s->Play();
  mediatest::Sleep(0.2);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  float held = s->time();
  EXPECT_LT(LevelOfNext(), 0.001);
  EXPECT_NEAR(s->time(), held, 0.001);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  mediatest::Sleep(0.1);
  // About 0.2 s had played before the pause, so a restart from zero would stand near 0.1 s here
  // and fail.
  EXPECT_GT(s->time(), held);
  EXPECT_LT(s->time(), held + 0.5f);
}

TEST_F(AudioSourceTest, LongClipsStreamAndReportTheirLength) {
  // Twelve seconds are enough to be streamed, unlike the 0.3 s clip; at 8000 Hz that is 192,000
  // bytes of samples.
  auto clip = Clip(WavTone(12, 0.5, 440, 8000));
  ASSERT_TRUE(clip->data);
  EXPECT_TRUE(clip->data->streamed);
  EXPECT_NEAR(clip->length(), 12, 0.05);
  auto* s = Source(clip);
  s->Play();
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.5), 0.03);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_GT(s->time(), 0.1f);
}

TEST_F(AudioSourceTest, AFullMixerDropsTheOldestSoundButNotTheMusic) {
  auto music = Source(Clip(WavTone(12, 0.1, 440, 8000)), true);
  music->Play();
  auto clip = Clip(WavTone(2, 0.01));
  std::vector<engine::AudioSource*> sounds;
  // The <= makes one sound more than kVoices, so the first one must give way. The sounds loop, so
  // none can have ended by itself. The 12 s music is a streamed clip and keeps playing.
  for (int i = 0; i <= audio::SdlAudio::kVoices; ++i) {
    sounds.push_back(Source(clip, true));
    sounds.back()->Play();
  }
  EXPECT_FALSE(sounds.front()->isPlaying());
  for (size_t i = 1; i < sounds.size(); ++i) EXPECT_TRUE(sounds[i]->isPlaying()) << i;
  EXPECT_TRUE(music->isPlaying());
}

TEST_F(AudioSourceTest, ABrokenClipIsRefusedWithTheFileNamed) {
  auto good = WavTone(0.5);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 30);
  // Half the file keeps a whole header that promises more samples than follow.
  std::vector<uint8_t> cut_data(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> noise(400, 0x5a);
  std::vector<uint8_t> bad_header = good;
  bad_header[20] = 0x77;  // an unknown sample encoding
  // MP3 frame syncs around an ID3v1 tag: the mixer's failed load left its reader open (a leak the
  // fuzzer found; the leak checker of the sanitizer build reports it).
  const char sync_tag[] = "\xff\xff\x04TAG\xff\xff\x04I";
  std::vector<uint8_t> mp3_sync_tag(sync_tag, sync_tag + sizeof sync_tag - 1);
  // Extreme format fields that SDL's reader turned into an overflowing allocation (fuzzer).
  std::vector<uint8_t> huge_rate = good;
  huge_rate[24] = 0x40, huge_rate[25] = 0x47, huge_rate[26] = 0x54, huge_rate[27] = 0;  // 5,523,264 Hz
  std::vector<uint8_t> odd_blocks = good;
  odd_blocks[32] = 62;  // blocks of 62 bytes of one 16-bit sample
  // A chunk claiming nearly 4 GiB before the format chunk (the format check once went round in
  // circles on it).
  std::vector<uint8_t> huge_chunk(good.begin(), good.begin() + 12);
  for (int c : {0x4a, 0x55, 0x4e, 0x4b, 0xf8, 0xff, 0xff, 0xff})
    huge_chunk.push_back(static_cast<uint8_t>(c));  // "JUNK"
  // The size bytes read little-endian as 0xFFFFFFF8; adding the 8-byte chunk header gives 2^32,
  // which is 0 in 32-bit arithmetic and moves a 32-bit scan nowhere. The good file's own chunks
  // follow, so the oversized one is the only defect.
  huge_chunk.insert(huge_chunk.end(), good.begin() + 12, good.end());
  for (const auto& bytes :
       {truncated, cut_data, noise, bad_header, mp3_sync_tag, huge_rate, odd_blocks, huge_chunk}) {
    try {
      Clip(bytes, "hit");
      ADD_FAILURE() << "accepted a broken clip of " << bytes.size() << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("'hit' in 'sounds.bundle'"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
