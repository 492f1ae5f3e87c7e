/*
 * Checks what a channel code leads to, namely a shown name, a store link and a store package, and
 * how install checks, copying and link opening reach the platform. ChannelInfo answers from the
 * code, while ExternalLinkUtility depends on the current platform or on an opener program.
 * Platform, Android runtime and opener are settings shared by the whole process, so the tests put
 * them back when done.
 */
#include "launch/channel_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/clipboard.h"
#include "host/build_settings.h"
#include "platform/java_bridge.h"
#include "support/temp_dir.h"

namespace Kelmora {
namespace {

using engine::Application;
using engine::RuntimePlatform;

class ChannelInfoTest : public ::testing::Test {
 protected:
  // Done in the destructor so that it also happens when an assertion ends a test early.
  ~ChannelInfoTest() override {
    Application::set_platform(RuntimePlatform::LinuxPlayer);
    AndroidRuntime::Instance().Reset();
  }
  ChannelInfo& info = ChannelInfo::Instance();
};

TEST_F(ChannelInfoTest, TableGivesNamesLinksAndPackages) {
  const auto& s = BuildSettings::Current();
  EXPECT_EQ(info.GetChannelShowName(994), "TapTap");
  EXPECT_EQ(info.GetChannelShowName(15), "小米游戏中心");
  EXPECT_EQ(info.GetChannelShowName(114), "bilibil");
  // A code from the enum without a name and an unknown code both give an empty name.
  EXPECT_EQ(info.GetChannelShowName(1286), "");
  EXPECT_EQ(info.GetChannelShowName(12345), "");
  EXPECT_EQ(info.MarketURL(994), s.store_link_taptap);
  EXPECT_EQ(info.MarketURL(995), s.store_link_appstore);
  // No store link or package for these; 0 is treated the same way.
  for (int code : {15, 23, 27, 17, 114, 32, 29, 9, 24, 1286, 0}) {
    EXPECT_FALSE(info.MarketURL(code)) << code;
    EXPECT_FALSE(info.GetMarketPack(code)) << code;
  }
  EXPECT_EQ(info.GetMarketPack(994), "com.taptap");
  // For this channel the package comes from the build settings, not from a fixed text.
  EXPECT_EQ(info.GetMarketPack(995), s.ios_bundle_identifier);
  EXPECT_EQ(info.DefaultMarketURL(), "market://details?id=" + s.default_package_name);
  EXPECT_EQ(static_cast<int>(CHANNEL_MARKET::VEXOR4), 1286);
}

TEST_F(ChannelInfoTest, InstalledChecksAskAndroidOnly) {
  // Off Android the answer is true even for a made-up package; on Android it comes from the
  // runtime's installed list.
  EXPECT_TRUE(ExternalLinkUtility::CheckChannelInstalled("com.nobody"));
  Application::set_platform(RuntimePlatform::Android);
  EXPECT_FALSE(ExternalLinkUtility::CheckTapInstalled());
  EXPECT_FALSE(info.IsMarketPackExist(994));
  AndroidRuntime::Instance().SetInstalled("com.taptap", true);
  EXPECT_TRUE(ExternalLinkUtility::CheckTapInstalled());
  EXPECT_TRUE(info.IsMarketPackExist(994));
  // A channel without a store package never asks the platform.
  AndroidRuntime::Instance().SetInstalled("", true);
  EXPECT_FALSE(info.IsMarketPackExist(15));
}

TEST_F(ChannelInfoTest, CopyGoesThroughTheAndroidHelperOnly) {
  // A known value makes it visible that copying on the desktop leaves the clipboard alone.
  engine::Clipboard::Set("before");
  ExternalLinkUtility::Copy("desktop");
  EXPECT_EQ(engine::Clipboard::Get(), "before");
  Application::set_platform(RuntimePlatform::Android);
  ExternalLinkUtility::Copy("phone");
  EXPECT_EQ(engine::Clipboard::Get(), "phone");
  EXPECT_TRUE(JavaBridge::Instance() != nullptr);
}

TEST(ExternalLinks, TheOpenerGetsTheUrlAsOneArgumentWithoutAShell) {
  testsupport::TempDir dir;
  const std::string out = dir.file("args"), marker = dir.file("pwned");
  // The script records its argument count and first argument under a temporary name, then renames
  // it. The loop below waits for the final name, so it cannot read a half-written file.
  dir.write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out + ".tmp\"\nmv \"" + out +
                             ".tmp\" \"" + out + "\"\n");
  std::filesystem::permissions(dir.file("opener.sh"), std::filesystem::perms::owner_all);
  ExternalLinkUtility::SetOpenerProgram(dir.file("opener.sh"));
  // A shell would split this at the space and the semicolon and run touch, creating the marker.
  // One unchanged argument and no marker show that no shell took part.
  const std::string url = "https://example.invalid/a b?x=1;touch " + marker + "&y=$(touch " + marker + ")";
  ASSERT_TRUE(ExternalLinkUtility::OpenUrl(url));
  // The opener runs as a process of its own and may finish after OpenUrl returns, so this waits up
  // to 500 times 10 ms, 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, url);
  EXPECT_FALSE(std::filesystem::exists(marker));

  ExternalLinkUtility::SetOpenerProgram(dir.file("no-such-opener"));
  // A program that cannot be started is reported to the caller.
  EXPECT_FALSE(ExternalLinkUtility::OpenUrl("https://example.invalid/"));
  ExternalLinkUtility::SetOpenerProgram("xdg-open");
}

}  // namespace
}  // namespace Kelmora
