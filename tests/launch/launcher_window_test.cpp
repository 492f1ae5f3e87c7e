/*
 * Checks the launcher window and the two consent windows on their own, without a server. Size
 * formatting is tested as a plain function; the other tests start a host, build a window from the
 * built-in resources, call its methods or click its buttons, and read back texts and visibility.
 * Clicks are followed to where they take effect: the typed version and the consent flags in the
 * launch manager, the calls recorded by the channel SDK, and the world's quit request.
 */
#include "launch/launcher_window.h"

#include <gtest/gtest.h>

#include "engine/assets/builtin_resources.h"
#include "engine/core/log.h"
#include "launch/launch_manager.h"
#include "sdk/channel_sdk.h"
#include "support/host_fixture.h"

namespace Kelmora {
namespace {

// The unit changes at 1000, not 1024, so 1500 gives "1.5m". The midpoint inputs, such as 1250 /
// 1000 = 1.25, are exact in binary, so they really test the rounding rule.
TEST(LauncherWindowOrganize, OneDecimalWithGroupingAndAUnit) {
  struct Case {
    float kb;
    const char* text;
  } cases[] = {{0, "0.0k"},
               {512, "512.0k"},
               {999.9f, "999.9k"},
               {1000, "1.0m"},
               {1500, "1.5m"},
               {2048000, "2,048.0m"},
               {123456789.0f, "123,456.8m"},
               {0.04f, "0.0k"},
               // Midpoints round away from zero, not to the even digit.
               {1250, "1.3m"},
               {0.25f, "0.3k"},
               {12.25f, "12.3k"},
               {2048250, "2,048.3m"}};
  for (const auto& c : cases) EXPECT_EQ(LauncherWindow::Organize(c.kb), c.text) << c.kb;
}

class WindowTest : public ::testing::Test {
 protected:
  testsupport::HostFixture host;
  engine::ScopedLogCapture log;

  // Resets the channel SDK, so a test that needs a certain channel must set it after this call.
  void Start(bool console) {
    sdk::ChannelSdk::Instance().Reset();
    host.Start({{"Console", console}});
  }
  template <typename W>
  W* Make(const char* path) {
    return engine::BuiltinResources::Instantiate(*host.world, path)->GetComponent<W>();
  }
  // A null pointer counts as not visible, and so does an object whose parent is switched off.
  static bool Visible(engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
  static bool Visible(engine::GameObject* g) { return g && g->activeInHierarchy(); }
  // The typed version is static and would otherwise carry over into the next test.
  ~WindowTest() override { LaunchManager::tmp_version.reset(); }
};

TEST_F(WindowTest, ConsoleFieldShowsOnlyInConsoleModeAndOkKeepsTheTypedVersion) {
  Start(false);
  auto* w = Make<LauncherWindow>("Static/LauncherWindow");
  EXPECT_FALSE(Visible(w->Field.get()));
  EXPECT_FALSE(Visible(w->OK.get()));
  // A hidden button refuses the click.
  EXPECT_FALSE(w->OK->Click());

  Start(true);
  // The window is built again because the first one belongs to the earlier start.
  w = Make<LauncherWindow>("Static/LauncherWindow");
  ASSERT_TRUE(Visible(w->Field.get()) && Visible(w->OK.get()));
  w->Field->text = "1.0.7";
  // Typing alone stores nothing; the version is taken over by the click on OK.
  EXPECT_FALSE(LaunchManager::tmp_version);
  EXPECT_TRUE(w->OK->Click());
  EXPECT_EQ(LaunchManager::tmp_version, "1.0.7");
}

TEST_F(WindowTest, TextsProgressAndPanels) {
  Start(false);
  auto* w = Make<LauncherWindow>("Static/LauncherWindow");
  EXPECT_FALSE(Visible(w->Panel.get()) || Visible(w->HardUpdatePanel.get()));
  w->SetSizeInfo(512, 2048);
  EXPECT_EQ(w->Info->text, "下载资源中... 512.0k/2.0m");
  w->SetProgress(0.25f);
  EXPECT_FLOAT_EQ(w->Progress->fillAmount, 0.25f);
  w->SetVersion("1.0.1");
  EXPECT_EQ(w->Version->text, "1.0.1");
  w->ShowRetry(false);
  EXPECT_FALSE(Visible(w->Retry.get()));
  w->ShowPanel("获取版本号错误 x");
  EXPECT_TRUE(Visible(w->Panel.get()) && Visible(w->Reboot.get()));
  EXPECT_EQ(w->Error->text, "获取版本号错误 x");

  // Both values run on the same window, so each call has to switch one button on and the other
  // off. Ending on false leaves JustOK visible for the click below.
  for (bool go : {true, false}) {
    w->ShowHardUpdatePanel("需要去TapTap更新版本才能进入游戏", go);
    EXPECT_EQ(w->UpdateInfo->text, "需要去TapTap更新版本才能进入游戏");
    EXPECT_EQ(Visible(w->GoUpdate.get()), go);
    EXPECT_EQ(Visible(w->JustOK.get()), !go);
  }
  EXPECT_FALSE(Visible(w->ErrorInfo.get()));
  EXPECT_TRUE(w->JustOK->Click());
  EXPECT_TRUE(Visible(w->ErrorInfo.get()));
}

TEST_F(WindowTest, ConsentWindowsForwardTheirButtons) {
  for (int channel : {994, 1286}) {
    Start(false);
    sdk::ChannelSdk::Instance().set_channel_type(channel);
    auto* p = Make<InitPrivacyWindow>("Static/InitPrivacyPolicyWindow");
    EXPECT_FALSE(Visible(p->Agree.get()));
    EXPECT_TRUE(Visible(p->ShortAgree.get()) && Visible(p->Close.get()));
    EXPECT_EQ(Visible(p->NormalText.get()), channel != 1286);
    EXPECT_EQ(Visible(p->Vexor4Text.get()), channel == 1286);
    auto* launch = host.facade()->GetLaunchManager();
    EXPECT_TRUE(p->ShortAgree->Click());
    EXPECT_TRUE(launch->IsPrivacyAgree);
    auto& calls = sdk::ChannelSdk::Instance().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RequestPermissions"), calls.end());

    auto* u = Make<InitUserAgreeWindow>("Static/InitUserAgreeWindow");
    EXPECT_TRUE(Visible(u->ShortAgree.get()) && Visible(u->Close.get()));
    EXPECT_TRUE(u->ShortAgree->Click());
    EXPECT_TRUE(launch->IsUserAgree);
    // Agreeing must not quit. The check also needs the Start() of each round to clear the quit
    // request left by the round before.
    EXPECT_FALSE(host.world->quit_requested());
    EXPECT_TRUE(u->Close->Click());
    // The quit request is looked at after one more frame, not straight after the click.
    host.Frames(1);
    EXPECT_TRUE(host.world->quit_requested()) << "closing a consent window quits";
  }
}

}  // namespace
}  // namespace Kelmora
