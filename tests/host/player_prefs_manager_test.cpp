#include "host/player_prefs_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "host/const_manager.h"
#include "support/host_fixture.h"

using namespace Kelmora;

namespace {
struct PrefsTest : ::testing::Test, testsupport::HostFixture {
  PlayerPrefsManager* prefs() { return facade()->GetPlayerManager(); }
  engine::ScopedLogCapture log;
};
}  // namespace

TEST_F(PrefsTest, AnEmptyStoreReadsTheDefaults) {
  Start();
  auto* p = prefs();
  EXPECT_EQ(p->ServerID, -1);
  for (float v : {p->MusicValue, p->SoundValue, p->VoiceValue}) EXPECT_FLOAT_EQ(v, 0.5f);
  for (bool v : {p->MusicSwitch, p->SoundSwitch, p->VoiceSwitch}) EXPECT_TRUE(v);
  for (bool v : {p->SwitchSpeed, p->SwitchEffect, p->SwitchClick, p->SwitchNotification, p->SwitchKey,
                 p->SwitchConsle, p->SwitchToolBar, p->FirstIntoEndless, p->FirstEnterEndless})
    EXPECT_FALSE(v);
  EXPECT_FLOAT_EQ(PlayerPrefsManager::GetOriginValue(), 0.5f);
}

TEST_F(PrefsTest, OnlyAStoredOneReadsAsOn) {
  struct Case {
    int stored;
    bool reads;
  };
  for (Case c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{-1, false}}) {
    engine::PlayerPrefs::SetInt("KEY_SWITCHMUSIC", c.stored);
    engine::PlayerPrefs::SetInt("KEY_SWITCHSPEED", c.stored);
    Start();
    EXPECT_EQ(prefs()->MusicSwitch, c.reads) << c.stored;
    EXPECT_EQ(prefs()->SwitchSpeed, c.reads) << c.stored;
    world.reset();
  }
}

TEST_F(PrefsTest, SettersWriteThroughAndGenericAccessBypassesTheFields) {
  Start();
  prefs()->SetServerID(12);
  prefs()->SetSoundValue(0.25f);
  prefs()->SetSwitchConsle(true);
  prefs()->SetMusicSwitch(false);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("KEY_SERVERID"), 12);
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("KEY_VALUESOUND"), 0.25f);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("KEY_CONSLE"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("KEY_SWITCHMUSIC", 9), 0);

  prefs()->SetIntKey("KEY_SERVERID", 99);
  EXPECT_EQ(prefs()->ServerID, 12);  // the field changes only at the next start
  EXPECT_EQ(prefs()->GetIntByKey("KEY_SERVERID", 0), 99);
  prefs()->SetFloatKey("custom", 1.5f);
  EXPECT_FLOAT_EQ(prefs()->GetFloatByKey("custom", 0), 1.5f);
  EXPECT_EQ(prefs()->GetIntByKey("absent", 4), 4);
  // Writing a field directly does not reach the store.
  prefs()->VoiceValue = 0.1f;
  world.reset();
  Start();
  EXPECT_EQ(prefs()->ServerID, 99);
  EXPECT_FLOAT_EQ(prefs()->VoiceValue, 0.5f);
  EXPECT_TRUE(facade()->GetConstManager()->Console);
}

// A volume set to NaN or infinity from a script is refused (and said so); one left unreadable in
// the store reads as the default at the next start, with a warning naming its key.
TEST_F(PrefsTest, NonFiniteVolumesAreRefusedAndUnreadableOnesStartWithTheDefault) {
  Start();
  prefs()->SetMusicValue(0.3f);
  prefs()->SetMusicValue(std::nanf(""));
  prefs()->SetSoundValue(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(prefs()->MusicValue, 0.3f);
  EXPECT_FLOAT_EQ(prefs()->SoundValue, 0.5f);
  EXPECT_TRUE(log->Contains("Setting 'KEY_VALUEMUSIC' not stored"));
  world.reset();
  engine::PlayerPrefs::SetString("KEY_VALUEVOICE", "loud");  // text where a float is kept
  engine::PlayerPrefs::SetFloat("KEY_SERVERID", 2.5f);       // a float where an integer is kept
  Start();
  EXPECT_FLOAT_EQ(prefs()->MusicValue, 0.3f);
  EXPECT_FLOAT_EQ(prefs()->VoiceValue, 0.5f);
  EXPECT_EQ(prefs()->ServerID, -1);
  EXPECT_TRUE(log->Contains("Setting 'KEY_VALUEVOICE'"));
  EXPECT_TRUE(log->Contains("Setting 'KEY_SERVERID'"));
}
