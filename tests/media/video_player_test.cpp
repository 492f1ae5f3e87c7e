/*
 * Plays films in the engine's video player and reads the frame number back from the texture's
 * colour, so order, timing and drops can be checked exactly. Film() writes a file, Player() makes
 * a player for it, Prepared() steps frames of no time until the film is ready, and Buffered()
 * waits for the decoder before a timed step is taken. Without sound the time given to
 * host.Frames() drives the picture; with a playing track the sound does. The decoder factory is
 * static state, installed in SetUp() and cleared in TearDown().
 */
#include "engine/media/video_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "media/audio_fixture.h"
#include "media/film_maker.h"
#include "media/log_lines.h"
#include "support/host_fixture.h"
#include "video/ffmpeg_film.h"

namespace {

using mediatest::FrameOfColour;
using mediatest::MediaSpec;

// Frame rates and steps that add up exactly in binary.
constexpr int kFps = 8;
// 0.125 s is exact in binary, so n steps add up to just the time of frame n; with 0.1 s the sum
// would drift and could fall short of it.
constexpr double kStep = 1.0 / kFps;

MediaSpec Spec(int frames, std::string sound = "", std::string format = "matroska",
               std::string codec = "ffv1") {
  MediaSpec s;
  s.frames = frames;
  s.fps = kFps;
  s.audio = std::move(sound);
  s.format = std::move(format);
  s.video = std::move(codec);
  return s;
}

class VideoPlayerTest : public mediatest::MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    video::InstallFilmDecoder();
    host.Start();
  }
  void TearDown() override {
    // Players are destroyed with the world while the factory and the mixer are still there.
    host.world.reset();
    engine::FilmDecoder::SetFactory(nullptr);
    MixerFixture::TearDown();
  }
  std::string Film(const std::string& name, MediaSpec spec) {
    std::string path = dir.file(name);
    mediatest::WriteMedia(path, spec);
    return path;
  }
  engine::VideoPlayer* Player(const std::string& url) {
    auto* go = host.world->CreateGameObject("film");
    auto* p = go->AddComponent<engine::VideoPlayer>();
    // Leaves time to attach a sound source or switch a track off before Play().
    p->playOnAwake = false;
    p->url = url;
    return p;
  }
  // Frames of no time until the film is prepared (or has ended).
  bool Prepared(engine::VideoPlayer* p) {
    // Also true when playback has ended in an error, so isPrepared() is what tells the two apart
    // afterwards.
    return mediatest::WaitFor([&] { return p->isPrepared() || !p->isPlaying(); }, 10,
                              [&] { host.Frames(1, 0); });
  }
  // Waits until the decoder has queued what is left (up to the queue's size), so a step finds its
  // frame if it was decoded in time.
  void Buffered(engine::VideoPlayer* p, int total) {
    // Frames still to come: 15 of 16 while frame 0 is shown, 0 at the last one. The max keeps a
    // negative count from turning into a huge size_t, and the min below stops the wait from asking
    // for more than the queue holds.
    auto left = static_cast<size_t>(std::max<int64_t>(0, total - 1 - p->frame()));
    mediatest::WaitFor([&] { return p->queuedFrames() >= std::min(left, engine::FilmStream::kQueuedFrames); },
                       10);
  }
  int ShownFrame(engine::VideoPlayer* p) { return FrameOfColour(p->texture()->pixels().data()); }
  testsupport::HostFixture host;
};

TEST_F(VideoPlayerTest, FramesReachTheTextureInOrderAndOnTime) {
  struct Case {
    const char* codec;
    const char* format;
  } cases[] = {{"ffv1", "matroska"}, {"mpeg4", "avi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    const int total = 16;
    auto* p = Player(Film(std::string("f.") + c.format, Spec(total, "", c.format, c.codec)));
    p->Play();
    ASSERT_TRUE(Prepared(p)) << p->error();
    ASSERT_TRUE(p->isPrepared()) << p->error();
    EXPECT_EQ(p->frameRate(), kFps);
    ASSERT_NE(p->texture(), nullptr);
    EXPECT_EQ(p->texture()->width(), 32);
    EXPECT_EQ(p->frame(), 0);
    EXPECT_EQ(ShownFrame(p), 0);
    for (int n = 1; n < total; ++n) {
      Buffered(p, total);
      host.Frames(1, kStep);
      ASSERT_EQ(p->frame(), n);
      ASSERT_EQ(ShownFrame(p), n);
      EXPECT_DOUBLE_EQ(p->time(), n * kStep);
    }
    EXPECT_EQ(p->droppedFrames(), 0);
    // Frame 15 is the last, so one more step passes the film's end.
    host.Frames(1, kStep);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->error().empty());
    host.world->Destroy(p->gameObject());
  }
}

TEST_F(VideoPlayerTest, ALateFrameIsDroppedRatherThanWaitedFor) {
  const int total = 24;
  auto* p = Player(Film("f.mkv", Spec(total)));
  p->Play();
  ASSERT_TRUE(Prepared(p));
  for (int n = 2; n < total; n += 2) {
    Buffered(p, total);
    // Each step covers two frames, so the odd one between is dropped: 11 steps from 2 to 22 drop
    // 11 of the 24 frames, which is 24 / 2 - 1.
    host.Frames(1, 2 * kStep);
    ASSERT_EQ(p->frame(), n);
    EXPECT_EQ(ShownFrame(p), n);
  }
  EXPECT_EQ(p->droppedFrames(), total / 2 - 1);
}

TEST_F(VideoPlayerTest, TheSoundIsInTheMixAndIsTheClock) {
  for (const char* codec : {"pcm_s16le", "flac"}) {
    SCOPED_TRACE(codec);
    auto* p = Player(Film(std::string("s.") + codec + ".mkv", Spec(40, codec)));
    auto* source = p->gameObject()->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    p->SetTargetAudioSource(0, source);
    p->Play();
    ASSERT_TRUE(Prepared(p));
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->clip->length(), 5.0, 0.05);
    EXPECT_NEAR(LevelOfNext(0.3), mediatest::ToneLevel(0.5), 0.03);
    // No frame time passes: the picture follows the sound alone.
    host.Frames(1, 0);
    // The 0.3 s measured above is real time in which the sound ran, about two frames at 8 fps. The
    // picture may lag but not lead: at 0.3 s, 2.4 is cut to 2, the highest frame allowed.
    EXPECT_GT(p->frame(), 0);
    EXPECT_NEAR(p->time(), source->time(), 0.03);  // the mixer may have moved on by a buffer since
    EXPECT_LE(p->frame(), static_cast<int64_t>(p->time() * kFps));
    p->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_LT(LevelOfNext(), 0.001);
    host.world->Destroy(p->gameObject());
  }
}

// Sound beyond the length that streams is still decoded whole: the music stream stays the game's.
TEST_F(VideoPlayerTest, ALongFilmsSoundIsDecodedWholeAndTheMusicPlaysOn) {
  auto* music = host.world->CreateGameObject("music")->AddComponent<engine::AudioSource>();
  music->playOnAwake = false;
  music->clip = engine::AudioClip::Decode("music", mediatest::WavTone(12, 0.2, 440, 8000), "music.bundle");
  music->set_loop(true);
  music->Play();
  // The test rests on the music being a streamed clip, so this is checked before the film starts.
  ASSERT_TRUE(music->clip->data && music->clip->data->streamed);
  auto* p = Player(Film("long.mkv", Spec(12 * kFps, "pcm_s16le")));
  auto* source = p->gameObject()->AddComponent<engine::AudioSource>();
  source->playOnAwake = false;
  p->SetTargetAudioSource(0, source);
  p->Play();
  ASSERT_TRUE(Prepared(p));
  ASSERT_TRUE(source->clip && source->clip->data);
  EXPECT_FALSE(source->clip->data->streamed);
  EXPECT_NEAR(source->clip->length(), 12, 0.05);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_TRUE(music->isPlaying());
  mediatest::Sleep(0.2);
  host.Frames(1, 0);
  EXPECT_GT(p->time(), 0.1);
  EXPECT_NEAR(p->time(), source->time(), 0.03);
}

TEST_F(VideoPlayerTest, StoppingWhileTheDecoderWaitsForRoomEndsAtOnce) {
  auto* p = Player(Film("long.mkv", Spec(60)));
  p->Play();
  ASSERT_TRUE(Prepared(p));
  Buffered(p, 60);
  // A full queue is the state under test: the decoder has no room for another frame when Stop()
  // comes, and Stop() has to empty the queue as well.
  EXPECT_EQ(p->queuedFrames(), engine::FilmStream::kQueuedFrames);
  p->Stop();
  EXPECT_FALSE(p->isPrepared());
  EXPECT_EQ(p->queuedFrames(), 0u);
  p->Play();  // starts over
  ASSERT_TRUE(Prepared(p));
  EXPECT_EQ(p->frame(), 0);
}

TEST_F(VideoPlayerTest, AFileThatIsNoGoodFilmEndsWithItsNameInTheLog) {
  std::string good = Film("good.mkv", Spec(40, "pcm_s16le"));
  std::ifstream in(good, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* name;
    std::string content;  // empty name of content: no file
    bool exists;
  } cases[] = {
      {"missing.mkv", "", false},
      {"empty.mkv", "", true},
      {"text.mkv", "this is not a film at all, only some words\n", true},
      {"truncated.mkv", bytes.substr(0, bytes.size() / 2), true},
      {"header_only.mkv", bytes.substr(0, 200), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mediatest::LogLines log;
    std::string path = dir.file(c.name);
    if (c.exists) dir.write(c.name, c.content);
    auto* p = Player(path);
    p->Play();
    // Steps with film time, since a damaged file may show some frames before it fails and has to
    // run up to that point.
    ASSERT_TRUE(mediatest::WaitFor([&] { return !p->isPlaying(); }, 10, [&] { host.Frames(1, kStep); }));
    EXPECT_NE(p->error().find(path), std::string::npos) << p->error();
    EXPECT_TRUE(log.Has(engine::LogLevel::Error, path));
    host.world->Destroy(p->gameObject());
  }
}

TEST_F(VideoPlayerTest, WithoutADecoderAFilmFailsSayingSo) {
  // Undoes the factory SetUp() installed; the next test's SetUp() installs it again.
  engine::FilmDecoder::SetFactory(nullptr);
  auto* p = Player(Film("f.mkv", Spec(4)));
  p->Play();
  host.Frames(1);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_NE(p->error().find("no film decoder"), std::string::npos);
}

// The sample game's film, written by scripts/make_sample_media.py: 32 frames of 64x36 at 8 fps
// whose colour gives the frame number, and 4 s of sound (left out here).
TEST_F(VideoPlayerTest, TheSampleFilmPlaysFrameByFrame) {
  // The samples are found through this variable; without it the test fails rather than skips.
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  auto* p = Player(std::string(source) + "/samples/game/content/Movie/intro.avi");
  auto* sound = p->gameObject()->AddComponent<engine::AudioSource>();
  sound->playOnAwake = false;
  p->SetTargetAudioSource(0, sound);
  p->EnableAudioTrack(0, false);  // the picture alone keeps to the frame clock
  p->Play();
  ASSERT_TRUE(Prepared(p));
  ASSERT_TRUE(p->isPrepared()) << p->error();
  EXPECT_EQ(p->texture()->width(), 64);
  EXPECT_EQ(p->texture()->height(), 36);
  EXPECT_EQ(p->frameRate(), kFps);
  EXPECT_NEAR(p->length(), 4.0, 0.2);
  EXPECT_FALSE(sound->isPlaying());
  // The top row stays clear of the bar (drawn at the bottom).
  auto pixel = [&] { return FrameOfColour(p->texture()->pixels().data()); };
  EXPECT_EQ(pixel(), 0);
  // Frame n is due after n steps, so a dropped or repeated frame shows up at the first n that
  // differs.
  for (int n = 1; n < 32; ++n) {
    Buffered(p, 32);
    host.Frames(1, kStep);
    ASSERT_EQ(pixel(), n);
  }
}

}  // namespace
