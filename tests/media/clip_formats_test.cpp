// Ogg Vorbis and MP3 clips, encoded at test time with FFmpeg's encoders, through the real mixer.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/assets.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "media/audio_fixture.h"
#include "media/film_maker.h"

namespace {

// The encoder name goes into MediaSpec::audio; the muxer name goes into MediaSpec::format and
// doubles as the file's extension.
struct Format {
  const char* encoder;
  const char* muxer;
};
const Format kFormats[] = {{"libvorbis", "ogg"}, {"libmp3lame", "mp3"}};

class ClipFormatsTest : public mediatest::MixerFixture {
 protected:
  // Zero frames make WriteMedia leave out the video track, so the file holds the tone alone. It is
  // read back whole because DecodeAsset takes bytes, and a later call with the same muxer writes
  // to the same path.
  std::vector<uint8_t> Encoded(const Format& f, double seconds, double amplitude = 0.5) {
    mediatest::MediaSpec s;
    s.frames = 0;
    s.format = f.muxer;
    s.audio = f.encoder;
    s.seconds = seconds;
    s.amplitude = amplitude;
    std::string path = dir.file(std::string("clip.") + f.muxer);
    mediatest::WriteMedia(path, s);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Decodes by the route of a bundle's sound; the cast is unchecked and relies on AssetKind::Sound
  // yielding an AudioClip. The name and the bundle's name are what a refusal has to quote.
  std::shared_ptr<engine::AudioClip> Clip(std::vector<uint8_t> bytes, const std::string& name = "tone") {
    return std::static_pointer_cast<engine::AudioClip>(
        engine::DecodeAsset(engine::AssetKind::Sound, name, std::move(bytes), "sounds.bundle", {}));
  }
  engine::AudioSource* Source(std::shared_ptr<engine::AudioClip> clip) {
    auto* s = world.CreateGameObject("player")->AddComponent<engine::AudioSource>();
    s->playOnAwake = false;
    s->clip = std::move(clip);
    return s;
  }
  engine::World world;
};

TEST_F(ClipFormatsTest, AShortClipIsDecodedUpFrontPlaysAtItsLevelForItsLengthAndEnds) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.muxer);
    auto clip = Clip(Encoded(f, 0.6));
    ASSERT_TRUE(clip->data);
    EXPECT_FALSE(clip->data->streamed);
    // MP3 frames pad the end by a few milliseconds.
    EXPECT_NEAR(clip->length(), 0.6, 0.06);
    auto* s = Source(clip);
    s->Play();
    EXPECT_NEAR(LevelOfNext(0.2), mediatest::ToneLevel(0.5), 0.04);
    ASSERT_TRUE(mediatest::WaitFor([&] { return !s->isPlaying(); }, 2.0));
    EXPECT_LT(LevelOfNext(), 0.001);
  }
}

TEST_F(ClipFormatsTest, ALongClipStreamsWithItsLength) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.muxer);
    auto clip = Clip(Encoded(f, 11, 0.4));
    ASSERT_TRUE(clip->data);
    EXPECT_TRUE(clip->data->streamed);
    EXPECT_NEAR(clip->length(), 11, 0.1);
    auto* s = Source(clip);
    s->Play();
    EXPECT_NEAR(LevelOfNext(), mediatest::ToneLevel(0.4), 0.04);
    EXPECT_TRUE(s->isPlaying());
    // The world outlives the loop's round, so an 11 s tone left running would add to the level
    // measured for the next format.
    s->Stop();
  }
}

TEST_F(ClipFormatsTest, ABrokenClipIsRefusedWithTheFileNamed) {
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.muxer);
    auto good = Encoded(f, 0.6);
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 4);
    // The first four bytes stay as encoded, for Ogg the whole "OggS" mark, so the data still
    // begins like its format and goes wrong after that. The products wrap to a byte: index 37
    // gives 259, stored as 3.
    std::vector<uint8_t> garbled = good;
    for (size_t i = 4; i < garbled.size(); ++i) garbled[i] = static_cast<uint8_t>(i * 7);
    for (const auto& bytes : {header_only, garbled}) {
      try {
        Clip(bytes, "hit");
        ADD_FAILURE() << "accepted a broken clip of " << bytes.size() << " bytes";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'hit' in 'sounds.bundle'"), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
