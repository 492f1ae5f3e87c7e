/*
 * Checks the application's answers about its version, channel and crash-report account against the
 * places they are drawn from: the constants held by the game facade and two process-wide SDK
 * objects. Those objects keep their state between tests, so the tests reset them before setting
 * values.
 */
#include "host/app_utility.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/version_code.h"
#include "sdk/channel_sdk.h"
#include "sdk/crash_reporter.h"

namespace {

using Kelmora::AppUtility;

TEST(VersionCode, FieldsAreWeighted) {
  struct Case {
    const char* text;
    int32_t code;
  } cases[] = {
      {"1.2.3", 1002003}, {"0.0.10", 10}, {"2.10", 2010000}, {"1.2.3.4", 1002003}, {"", 0},
      {"1.x.3", 1000003}, {"7", 7000000}, {"1..3", 1000003},
  };
  for (const auto& c : cases) EXPECT_EQ(Kelmora::VersionCode(c.text), c.code) << c.text;
}

TEST(AppUtility, VersionComesFromTheConstants) {
  engine::ScopedLogCapture log;
  EXPECT_EQ(AppUtility::GetVersion(), "");  // no registry yet
  engine::World world{std::make_shared<engine::ManualClock>()};
  // Adding the component is what makes the facade reachable through Instance, and with it the
  // constants. Before that the version is an empty text.
  world.CreateGameObject("Facade")->AddComponent<Kelmora::GameFacade>();
  Kelmora::GameFacade::Instance()->GetConstManager()->Version = "1.4.12";
  EXPECT_EQ(AppUtility::GetVersion(), "1.4.12");
  EXPECT_EQ(AppUtility::GetVersionCode(), 1004012);
}

TEST(AppUtility, ChannelAnswersComeFromTheChannelSdk) {
  engine::ScopedLogCapture log;
  auto& channel = sdk::ChannelSdk::Instance();
  channel.Reset();
  // This is the channel type reported while none has been set.
  EXPECT_EQ(AppUtility::GetGameChannelType(), 994);
  channel.set_channel_type(15);
  channel.set_channel_name("store");
  channel.set_channel_version("3.1");
  channel.SetConfigValue("app_key", "k1");
  EXPECT_EQ(AppUtility::GetGameChannelType(), 15);
  EXPECT_EQ(AppUtility::GetGameChannelName(), "store");
  EXPECT_EQ(AppUtility::GetGameChannelVersion(), "3.1");
  EXPECT_EQ(AppUtility::GetConfigValue("app_key"), "k1");
  // An unknown key gives an empty text and not an error.
  EXPECT_EQ(AppUtility::GetConfigValue("absent"), "");
  EXPECT_TRUE(log->Contains("[channel] config app_key = k1"));
  // The values set above would otherwise stay in the singleton for whichever test runs next.
  channel.Reset();
}

TEST(AppUtility, CrashReportAccountSetsTheReportersUser) {
  engine::ScopedLogCapture log;
  sdk::CrashReporter::Instance().Reset();
  AppUtility::SetCrashReportAccount("acct-9");
  EXPECT_EQ(sdk::CrashReporter::Instance().user_id(), "acct-9");
  EXPECT_FALSE(AppUtility::IsIosPlatform());
}

}  // namespace
