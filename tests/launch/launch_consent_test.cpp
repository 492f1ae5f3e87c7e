// The steps before the update check: consent on Android, the wait for the channel SDK.
#include <gtest/gtest.h>

#include "engine/store/prefs_store.h"
#include "launch/launch_fixture.h"

namespace launchtest {
namespace {

// Package and server both hold 1.0.0, so no newer version gets in the way of the steps under test.
class LaunchConsentTest : public LaunchTest {
 protected:
  // The base goes first because it saves the build settings that Serve then changes.
  void SetUp() override {
    LaunchTest::SetUp();
    Pack(Content("1.0.0", {{"a.lua", "x"}}, {{"one", "1"}}), "1.0.0", true);
    Serve();
  }
  // The platform is process-wide, and the base TearDown does not put it back.
  void TearDown() override {
    engine::Application::set_platform(engine::RuntimePlatform::LinuxPlayer);
    LaunchTest::TearDown();
  }
};

TEST_F(LaunchConsentTest, DevelopmentStartAsksNobody) {
  engine::Application::set_dataPath((work.path() / "pkg").string());
  // Calls the host directly because StartClient would set LoadFromBundle to true.
  host.Start({{"LoadFromBundle", false}});
  Idle(5);
  EXPECT_EQ(launch()->launcher(), nullptr);
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_FALSE(log->Contains("INTO CHECK USER BEGINs"));
}

TEST_F(LaunchConsentTest, AndroidAsksForBothConsentsOnceAndRequestsPermissionsEveryLaunch) {
  engine::Application::set_platform(engine::RuntimePlatform::Android);
  // A phone's package keeps its data under "assets/".
  fs::copy(work.path() / "pkg/StreamingAssets", work.path() / "pkg/assets", fs::copy_options::recursive);
  StartClient();
  // Idle and not Run: the launch waits for a click here, and Run would use up its 30 seconds.
  Idle(10);
  auto* user = launch()->user_window();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->gameObject()->transform()->parent(), host.world->Find("BOTTOM")->transform());
  EXPECT_EQ(launch()->privacy_window(), nullptr) << "one window at a time";
  ASSERT_TRUE(user->ShortAgree->Click());
  // A few frames for the first window to go and the second to open.
  Idle(3);
  EXPECT_EQ(launch()->user_window(), nullptr);
  ASSERT_NE(launch()->privacy_window(), nullptr);
  EXPECT_TRUE(server->Requests().empty()) << "nothing is fetched before consent";
  ASSERT_TRUE(launch()->privacy_window()->ShortAgree->Click());
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("USER_AGREED"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PRIVACY_AGREED"), 1);

  // The next launch remembers both and still asks the SDK for the permissions.
  auto& calls = sdk::ChannelSdk::Instance().calls();
  // `calls` is a reference, so the count after the next start includes the new entries. The
  // difference must be exactly one.
  size_t asked = std::count(calls.begin(), calls.end(), "RequestPermissions");
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RequestPermissions"), static_cast<long>(asked + 1));
  // The log was cleared by StartClient, so this speaks of the second launch alone.
  EXPECT_FALSE(log->Contains("InitUserAgreeWindow"));
}

TEST_F(LaunchConsentTest, DesktopShowsNoConsentButWaitsForTheSdk) {
  // The SDK gives no answer to its initialization until FireInitSuccess below, which holds the
  // launch in the privacy step.
  sdk::ChannelSdk::Instance().set_init_answer(sdk::InitAnswer::None);
  StartClient();
  Idle(30);
  EXPECT_TRUE(log->Contains("INTO CHECK PRIVACY BEGINs"));
  EXPECT_FALSE(log->Contains("INTO CHECK PRIVACY FINISH"));
  EXPECT_EQ(launch()->user_window(), nullptr);
  EXPECT_TRUE(server->Requests().empty());
  sdk::ChannelSdk::Instance().FireInitSuccess();
  ASSERT_EQ(Run(), End::Started) << Why();
}

}  // namespace
}  // namespace launchtest
