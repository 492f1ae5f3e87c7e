/*
 * Runs the game's music, sound and voice components on a started host and checks them by what the
 * mixer puts out. Make() assembles an object around a generated tone and activates it; a test then
 * changes a setting through prefs(), steps the host a frame so the change reaches the source, and
 * measures LevelOfNext() against the tone's expected level. Frames move the components while the
 * mixer runs in real time, so playback positions are compared within margins.
 */
#include <gtest/gtest.h>

#include "assets/asset_manager.h"
#include "engine/assets/assets.h"
#include "engine/media/audio_source.h"
#include "host/player_prefs_manager.h"
#include "media/audio_fixture.h"
#include "media/audio_handler.h"
#include "media/bgm.h"
#include "media/sound.h"
#include "support/host_fixture.h"

namespace {

using mediatest::ToneLevel;
using mediatest::WavTone;

class MediaComponentsTest : public mediatest::MixerFixture {
 protected:
  // The mixer is set up before the host starts. A failed assertion here is fatal, so gtest skips
  // the test body and prefs() is not used as null there.
  void SetUp() override {
    MixerFixture::SetUp();
    host.Start();
    host.Frames(2);
    ASSERT_NE(prefs(), nullptr);
  }
  Kelmora::PlayerPrefsManager* prefs() { return host.facade()->GetPlayerManager(); }

  // An object with a source of that clip and the component T, made active at once like an instance.
  template <typename T>
  T* Make(const std::string& name, std::vector<uint8_t> wav, bool loop, float volume = 1) {
    auto* go = host.world->CreateGameObject(name);
    // Inactive until the clip, loop flag, volume and T are all in place, so activation finds a
    // finished source.
    go->SetActive(false);
    auto* s = go->AddComponent<engine::AudioSource>();
    s->clip = std::static_pointer_cast<engine::AudioClip>(
        engine::DecodeAsset(engine::AssetKind::Sound, name, std::move(wav), "test.bundle", {}));
    s->set_loop(loop);
    s->set_volume(volume);
    auto* c = go->AddComponent<T>();
    go->SetActive(true);
    return c;
  }
  testsupport::HostFixture host;
};

TEST_F(MediaComponentsTest, TheMusicSwitchSilencesTheMixOnTheNextFrameWithoutStopping) {
  auto* bgm = Make<Kelmora::BGM>("music", WavTone(12, 0.8, 440, 8000), true);
  host.Frames(1);
  // Default music volume 0.5: half the authored level.
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.4), 0.03);
  prefs()->SetMusicSwitch(false);
  host.Frames(1);
  float at = bgm->Audio->time();
  EXPECT_LT(LevelOfNext(), 0.001);
  // Still playing, silently: the stream runs on meanwhile.
  EXPECT_TRUE(bgm->Audio->isPlaying());
  EXPECT_GE(bgm->Audio->time(), at);
  prefs()->SetMusicSwitch(true);
  host.Frames(1);
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.4), 0.03);
  EXPECT_GT(bgm->Audio->time(), at);
  // The upper bound catches a position that jumped ahead rather than ran on.
  EXPECT_LT(bgm->Audio->time(), at + 1.0f);
}

TEST_F(MediaComponentsTest, BgmSwitchPausesAndResumesWhereTheMusicWas) {
  auto* bgm = Make<Kelmora::BGM>("music", WavTone(12, 0.8, 440, 8000), true);
  mediatest::Sleep(0.3);
  bgm->SetSwitch(false);
  float held = bgm->Audio->time();
  EXPECT_GT(held, 0.2f);
  EXPECT_LT(LevelOfNext(), 0.001);
  bgm->Play();  // stays paused while the switch is off
  EXPECT_FALSE(bgm->Audio->isPlaying());
  bgm->SetSwitch(true);
  host.Frames(1);
  EXPECT_TRUE(bgm->Audio->isPlaying());
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.4), 0.03);
  EXPECT_GT(bgm->Audio->time(), held);
  EXPECT_LT(bgm->Audio->time(), held + 0.6f);
}

TEST_F(MediaComponentsTest, SoundAndVoiceVolumesFollowTheirSettings) {
  auto* sound = Make<Kelmora::Sound>("hit", WavTone(3, 0.4), true, 0.5f);
  host.Frames(1);
  // Default 0.5 x 2: the authored volume.
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.2), 0.02);
  // 0.25 x 2 x the authored 0.5 gives a volume of 0.25, and the tone's 0.4 comes out at 0.1.
  prefs()->SetSoundValue(0.25f);
  host.Frames(1);
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.1), 0.02);
  prefs()->SetSoundSwitch(false);
  host.Frames(1);
  EXPECT_LT(LevelOfNext(), 0.001);
  // The looping source would otherwise run on beside the voice, which is to be measured alone.
  sound->_clip->Stop();
  auto* voice = Make<Kelmora::Voice>("line", WavTone(3, 0.4), true, 0.5f);
  // 1.0 x 2 x the authored 0.5 is full volume, so the tone's own 0.4 is heard.
  prefs()->SetVoiceValue(1.0f);
  host.Frames(1);
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.4), 0.02);
  EXPECT_NEAR(voice->_clip->volume(), 1.0f, 1e-6);
}

TEST_F(MediaComponentsTest, ASoundPlaysItsClipAndRemovesItself) {
  Make<Kelmora::Sound>("click", WavTone(0.3), false);
  host.Frames(1);
  ASSERT_NE(host.world->Find("click"), nullptr);
  EXPECT_TRUE(host.world->Find("click")->dont_destroy_on_load());
  // Removal takes place as frames run, so the wait steps the host while real time plays the 0.3 s
  // clip.
  ASSERT_TRUE(
      mediatest::WaitFor([&] { return host.world->Find("click") == nullptr; }, 2.0, [&] { host.Frames(1); }));
}

TEST_F(MediaComponentsTest, AUniqueSoundStartedTwiceIsHeardOnce) {
  // Written out because Make() activates the object before returning, and Unique has to be set
  // before that.
  auto make_unique_sound = [&] {
    auto* go = host.world->CreateGameObject("boom");
    go->SetActive(false);
    auto* s = go->AddComponent<engine::AudioSource>();
    s->clip = std::static_pointer_cast<engine::AudioClip>(
        engine::DecodeAsset(engine::AssetKind::Sound, "boom", WavTone(1.0, 0.3), "test.bundle", {}));
    go->AddComponent<Kelmora::Sound>()->Unique = true;
    go->SetActive(true);
  };
  make_unique_sound();
  make_unique_sound();
  host.Frames(1);
  int live = 0;
  for (auto* root : host.world->roots()) live += root->name() == "boom";
  EXPECT_EQ(live, 1);
  // Two voices in phase would mix at twice the level.
  EXPECT_NEAR(LevelOfNext(0.1), ToneLevel(0.3), 0.03);
  ASSERT_TRUE(
      mediatest::WaitFor([&] { return host.world->Find("boom") == nullptr; }, 3.0, [&] { host.Frames(1); }));
  // The list must be empty once the sound is gone, and the third start must then be let through.
  EXPECT_TRUE(Kelmora::Sound::_UniqueList.empty());
  make_unique_sound();
  host.Frames(1);
  EXPECT_NE(host.world->Find("boom"), nullptr);
}

TEST_F(MediaComponentsTest, AudioHandlerLoadsNothingWithTheSoundSwitchOff) {
  prefs()->SetSoundSwitch(false);
  auto* go = host.world->CreateGameObject("button");
  auto* h = go->AddComponent<Kelmora::AudioHandler>();
  h->Audio = std::make_shared<engine::Template>();
  h->Audio->set_name("click");
  h->PlayOnAwake = true;
  host.Frames(2);
  // The flag is cleared although no instance exists, and the empty cache shows that no request for
  // the template is held.
  EXPECT_FALSE(h->_NotPlayed);
  EXPECT_FALSE(h->_audio_ins);
  EXPECT_TRUE(host.facade()->GetAssetManager()->RequestCache.empty());
}

// The settings' switch only silences: the music runs on meanwhile, so it comes back further on.
TEST_F(MediaComponentsTest, MusicRunsOnSilentlyWhileTheSettingsSwitchIsOff) {
  auto* bgm = Make<Kelmora::BGM>("music", WavTone(12, 0.8, 440, 44100), true);
  mediatest::Sleep(0.3);
  prefs()->SetMusicSwitch(false);
  host.Frames(1);
  float at = bgm->Audio->time();
  // One second of real time; asking for only 0.8 s of it below leaves room for timing slack.
  mediatest::Sleep(1.0);
  EXPECT_TRUE(bgm->Audio->isPlaying());
  EXPECT_GT(bgm->Audio->time(), at + 0.8f);
  EXPECT_LT(LevelOfNext(), 0.001);
  prefs()->SetMusicSwitch(true);
  host.Frames(1);
  EXPECT_NEAR(LevelOfNext(), ToneLevel(0.4), 0.03);
  EXPECT_GT(bgm->Audio->time(), at + 1.0f);
}

}  // namespace
