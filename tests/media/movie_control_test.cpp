/*
 * Plays real films, written by WriteMedia() into a temporary package, through the movie screen,
 * and checks the skip button, the picture, the sound and the log. Film() puts a file in the
 * package's Movie folder, Screen() builds the object around its name, and Until() steps the host
 * until a state is reached. Until() lets real time pass for the decoder but only as much game time
 * as its dt says, so tests can wait without moving the frame clock. Two further tests cover the
 * path rules and the map snapshot.
 */
#include "media/movie_control.h"

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"
#include "media/audio_fixture.h"
#include "media/film_maker.h"
#include "media/log_lines.h"
#include "media/snap_shoter.h"
#include "support/host_fixture.h"
#include "video/ffmpeg_film.h"

namespace {

using engine::LogLevel;

class MovieControlTest : public mediatest::MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    video::InstallFilmDecoder();
    engine::Application::set_streamingAssetsPath(dir.str() + "/package");
    host.Start();
  }
  void TearDown() override {
    // The world goes first, so its players and sources are destroyed while the decoder factory,
    // the path and the mixer are still set up.
    host.world.reset();
    engine::FilmDecoder::SetFactory(nullptr);
    engine::Application::set_streamingAssetsPath("");
    MixerFixture::TearDown();
  }
  // A film of that many frames at 8 fps in the package's "Movie" folder.
  std::string Film(const std::string& name, int frames, const std::string& sound = "") {
    std::filesystem::create_directories(dir.str() + "/package/Movie");
    mediatest::MediaSpec s;
    s.frames = frames;
    s.fps = 8;
    s.audio = sound;
    std::string path = dir.str() + "/package/Movie/" + name;
    mediatest::WriteMedia(path, s);
    return path;
  }
  // The film screen: a raw image, a skip button and the control, made active at once.
  Kelmora::MovieControl* Screen(const std::string& url) {
    auto* go = host.world->CreateGameObject("MovieScreen");
    go->SetActive(false);
    // Both members are replaced by each call, so ButtonShown() speaks of the latest screen.
    image = host.world->CreateGameObject("image")->AddComponent<engine::RawImage>();
    button = host.world->CreateGameObject("skip")->AddComponent<engine::Button>();
    auto* mc = go->AddComponent<Kelmora::MovieControl>();
    mc->VideoURL = url;
    mc->image = image;
    mc->ForwardBtn = button;
    go->SetActive(true);
    return mc;
  }
  bool Until(const std::function<bool()>& done, double dt = 0) {
    // Gives up after 10 s of real time; the default dt of 0 waits for the decoder without game
    // time passing.
    return mediatest::WaitFor(done, 10, [&] { host.Frames(1, dt); });
  }
  bool ButtonShown() const { return button->gameObject()->activeSelf(); }
  testsupport::HostFixture host;
  engine::RawImage* image = nullptr;
  engine::Button* button = nullptr;
};

TEST_F(MovieControlTest, TheSkipButtonStaysHiddenForThreeAndAHalfSecondsOfPlayback) {
  std::string path = Film("intro.mkv", 80);
  mediatest::LogLines log;
  auto* mc = Screen("intro.mkv");
  // Preparation takes game time too; none of it counts.
  ASSERT_TRUE(Until([&] { return mc->IsPrepared() || mc->IsDone(); }, 0.3));
  ASSERT_FALSE(mc->IsDone());
  EXPECT_TRUE(log.Has(LogLevel::Error, "VIDEO URL " + path));
  EXPECT_TRUE(log.Has(LogLevel::Info, "Playing Video"));
  EXPECT_FALSE(ButtonShown());
  ASSERT_NE(mc->videoPlayer, nullptr);
  EXPECT_EQ(image->texture, mc->videoPlayer->texture());
  EXPECT_TRUE(engine::Application::runInBackground());
  // Thirteen steps of 0.25 s reach 3.25 s with the button hidden; the step after the loop makes
  // 3.5 s. The film's 80 frames at 8 fps last 10 s, so it is still running then.
  for (int i = 1; i < 14; ++i) {
    host.Frames(1, 0.25);
    ASSERT_FALSE(ButtonShown()) << i * 0.25 << " s";
  }
  host.Frames(1, 0.25);
  EXPECT_TRUE(ButtonShown());
  EXPECT_GT(mc->videoPlayer->frame(), 0);
  EXPECT_EQ(mediatest::FrameOfColour(image->texture->pixels().data()), mc->videoPlayer->frame());
  EXPECT_FALSE(mc->IsDone());
}

TEST_F(MovieControlTest, SkipStopsPictureAndSound) {
  Film("intro.mkv", 80, "pcm_s16le");
  auto* mc = Screen("intro.mkv");
  ASSERT_TRUE(Until([&] { return mc->IsPrepared() || mc->IsDone(); }));
  ASSERT_TRUE(mc->IsPrepared());
  ASSERT_NE(mc->audioSource, nullptr);
  EXPECT_TRUE(mc->audioSource->isPlaying());
  EXPECT_NEAR(LevelOfNext(), mediatest::ToneLevel(0.5), 0.03);
  // 15 x 0.25 s is 3.75 s, past the button's delay, so Click() finds it shown.
  for (int i = 0; i < 15; ++i) host.Frames(1, 0.25);
  ASSERT_TRUE(ButtonShown());
  EXPECT_TRUE(button->Click());
  EXPECT_TRUE(mc->IsDone());
  EXPECT_FALSE(mc->videoPlayer->isPlaying());
  EXPECT_FALSE(mc->audioSource->isPlaying());
  EXPECT_LT(LevelOfNext(), 0.001);
}

TEST_F(MovieControlTest, SkippedWhilePreparingThePlaybackEnds) {
  Film("intro.mkv", 80, "pcm_s16le");
  mediatest::LogLines log;
  auto* mc = Screen("intro.mkv");
  host.Frames(1, 0);  // the playback task has started preparing
  mc->Skip();
  EXPECT_TRUE(mc->IsDone());
  // Skip() makes IsDone() true at once while the playback task is still under way, so its end is
  // awaited through its log line.
  ASSERT_TRUE(Until([&] { return log.Has(LogLevel::Info, "Done Playing Video"); }));
  EXPECT_FALSE(mc->IsPrepared());
  EXPECT_FALSE(mc->audioSource->isPlaying());
}

TEST_F(MovieControlTest, AFilmPlayedToItsEndIsDone) {
  Film("short.mkv", 6);
  mediatest::LogLines log;
  auto* mc = Screen("short.mkv");
  // One film frame per step. Six frames are numbered 0 to 5, so the image must be left showing 5.
  ASSERT_TRUE(Until([&] { return mc->IsDone(); }, 0.125));
  EXPECT_TRUE(mc->IsPrepared());
  EXPECT_EQ(mediatest::FrameOfColour(image->texture->pixels().data()), 5);
  EXPECT_TRUE(log.Has(LogLevel::Info, "Done Playing Video"));
}

TEST_F(MovieControlTest, AFilmThatCannotPlayEndsDoneWithItsNameLogged) {
  std::string good = Film("good.mkv", 8);
  // Film() above also created the Movie folder that this file goes into.
  dir.write("package/Movie/words.mkv", "not a film\n");
  struct Case {
    const char* url;
    const char* logged;  // part of an error line
  } cases[] = {
      {"missing.mkv", "Movie/missing.mkv: cannot open"},
      {"words.mkv", "Movie/words.mkv: not a film"},
      {"../outside.mkv", "'../outside.mkv' is not a film below"},
      {"", "'' is not a film below"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    mediatest::LogLines log;
    auto* mc = Screen(c.url);
    // A film that cannot start must still come to IsDone(), with IsPrepared() left false, so that
    // waiting for the end works for failures too.
    ASSERT_TRUE(Until([&] { return mc->IsDone(); }, 0.1));
    EXPECT_FALSE(mc->IsPrepared());
    EXPECT_FALSE(ButtonShown());
    EXPECT_TRUE(log.Has(LogLevel::Error, c.logged));
    host.world->Destroy(mc->gameObject());
  }
}

TEST_F(MovieControlTest, MoviePathsStayInTheMovieFolder) {
  std::string base = dir.str() + "/package/Movie";
  // A path that climbs out gives an empty string: sub/../../a.mp4 enters sub, returns to Movie and
  // then leaves it. A leading slash is taken as relative to the folder.
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"a.mp4", base + "/a.mp4"},
               {"sub/a.mp4", base + "/sub/a.mp4"},
               {"/a.mp4", base + "/a.mp4"},
               {"./a.mp4", base + "/a.mp4"},
               {"sub/../../a.mp4", ""},
               {"..", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(Kelmora::MovieControl::MoviePath(c.name), c.path) << c.name;
}

TEST_F(MovieControlTest, TheSnapshotPutsTheMovedMapCameraOntoTheImage) {
  engine::Screen::SetSize(64, 48);
  for (bool with_texture : {true, false}) {
    SCOPED_TRACE(with_texture);
    auto* cam_go = host.world->CreateGameObject("MapCamera");
    cam_go->transform()->set_position({1, 2, 3});
    auto* camera = cam_go->AddComponent<engine::Camera>();
    auto* go = host.world->CreateGameObject("MapSnapshot");
    go->SetActive(false);
    auto* raw = go->AddComponent<engine::RawImage>();
    // The checks follow SetActive(true) with no frame between, so the work must happen on
    // activation, when the texture is already set. It grows from 4 x 4 to the screen's 64 x 48,
    // and the camera's x goes from 1 to 3001.
    auto rt = std::make_shared<engine::RenderTexture>(4, 4);
    if (with_texture) raw->texture = rt;
    go->AddComponent<Kelmora::SnapShoter>();
    go->SetActive(true);
    if (with_texture) {
      EXPECT_EQ(rt->width(), 64);
      EXPECT_EQ(rt->height(), 48);
      EXPECT_EQ(camera->targetTexture, rt);
      EXPECT_FLOAT_EQ(cam_go->transform()->position().x, 3001);
    } else {
      EXPECT_EQ(camera->targetTexture, nullptr);
      EXPECT_FLOAT_EQ(cam_go->transform()->position().x, 1);
    }
    EXPECT_FLOAT_EQ(cam_go->transform()->position().y, 2);
    host.world->Destroy(cam_go);
    host.world->Destroy(go);
    host.Frames(1);
  }
}

}  // namespace
