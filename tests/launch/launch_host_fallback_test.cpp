// Further update hosts: one that does not answer is left for the next within the launch.
#include <gtest/gtest.h>

#include "launch/launch_fixture.h"
#include "support/refusing_port.h"

namespace launchtest {
namespace {

using testsupport::RefusingPort;

// SetUp packs an update from 1.0.0 to 1.0.1 but starts no server; each test chooses which hosts
// are up.
class LaunchHostFallbackTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    Pack(Content("1.0.0", {{"a.lua", "return 1"}}, {{"one", "1"}, {"two", "2"}}), "1.0.0", true);
    Pack(Content("1.0.1", {{"a.lua", "return 2"}, {"c.lua", "return 3"}},
                 {{"one", "1 changed"}, {"three", "3"}}),
         "1.0.1", false);
  }
  // Call it after Serve, which would put its own address back as the first host. The fallbacks are
  // given in the order of the list.
  void SetHosts(const std::string& first, std::vector<std::string> fallbacks) {
    Kelmora::BuildSettings s = Kelmora::BuildSettings::Current();
    s.update_server_host = first;
    s.update_server_fallback_hosts = std::move(fallbacks);
    Kelmora::BuildSettings::SetCurrent(s);
  }
  // Needs a running server, so Serve comes first.
  std::string Served() const { return "127.0.0.1:" + std::to_string(server->port()); }
};

TEST_F(LaunchHostFallbackTest, AHostThatDoesNotAnswerIsLeftForTheNext) {
  Serve();
  RefusingPort refusing;
  testsupport::TempDir empty;
  testsupport::NginxOptions o;
  o.root = empty.str();
  // This host accepts connections but answers 503 to everything below the update path, unlike the
  // refusing port, where no connection comes about.
  o.extra_locations = "location /prtwdq/ { return 503; }";
  testsupport::NginxServer failing(o);
  const std::string answering_5xx = "127.0.0.1:" + std::to_string(failing.port());
  struct Case {
    const char* what;
    std::vector<std::string> hosts;  // the build's host first
  } cases[] = {
      {"refused", {refusing.host(), Served()}},
      {"5xx", {answering_5xx, Served()}},
      {"two down", {refusing.host(), answering_5xx, Served()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh install each time; the settings store stays open.
    for (const auto& e : fs::directory_iterator(P()))
      if (e.path().filename().string().rfind("prefs.sqlite", 0) != 0) fs::remove_all(e.path());
    // The first entry becomes the build's host and the rest the fallbacks, so "two down" has to
    // pass over two hosts before it reaches the good one.
    SetHosts(c.hosts[0], {c.hosts.begin() + 1, c.hosts.end()});
    StartClient();
    ASSERT_EQ(Run(), End::Started) << Why();
    ExpectFullyInstalled("1.0.1");
    EXPECT_TRUE(log->Contains("Launch: update host " + c.hosts[0] + " did not answer"));
    // The log must also name the host that took over, which is the last one in each case.
    EXPECT_TRUE(log->Contains("Launch: update host " + Served() + " serves this launch"));
  }
}

TEST_F(LaunchHostFallbackTest, TheLauncherNamesTheFallbackHostThatServes) {
  Serve();
  RefusingPort refusing;
  SetHosts(refusing.host(), {Served()});
  StartClient();
  // Set once the label has shown the address and then kept, since the label may change again
  // before the launch ends.
  bool named = false;
  // Steps the frames itself because Run looks only at the end, while the label has to be read on
  // the way there. It gives up after 3000 frames.
  for (int i = 0; i < 3000 && !log->Contains("Launch: the scripts of version"); ++i) {
    host.Frames(1);
    if (window() && window()->Version)
      named = named || window()->Version->text.find(Served()) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(named) << Why();
}

TEST_F(LaunchHostFallbackTest, AnAnswerIsNoReasonToLeaveAHost) {
  // A 404 is the host's word on the file: the fallback is not asked.
  Serve();
  testsupport::TempDir empty;
  testsupport::NginxOptions o;
  o.root = empty.str();
  // Its root is empty, so the first file asked for, the hard version, is answered with 404.
  testsupport::NginxServer missing(o);
  SetHosts("127.0.0.1:" + std::to_string(missing.port()), {Served()});
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText().rfind("获取最低版本号错误 ", 0), 0u) << PanelText();
  // `server` is the fallback here, and it must not have seen a single request.
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(LaunchHostFallbackTest, AllHostsDownShowTheErrorPanel) {
  RefusingPort first, second;
  SetHosts(first.host(), {second.host()});
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText().rfind("获取最低版本号错误 ", 0), 0u) << PanelText();
  EXPECT_TRUE(log->Contains("Launch: update host " + first.host() + " did not answer"));
  // Nothing was fetched, so no version may be recorded.
  EXPECT_FALSE(fs::exists(P() + "/version.txt"));
  // No fallback host: the same panel, and nothing of the fallback in the log.
  SetHosts(first.host(), {});
  StartClient();
  ASSERT_EQ(Run(), End::Panel) << Why();
  EXPECT_EQ(PanelText().rfind("获取最低版本号错误 ", 0), 0u) << PanelText();
  // The prefix without a host name covers both the line about leaving a host and the one about the
  // host that serves.
  EXPECT_FALSE(log->Contains("Launch: update host"));
}

}  // namespace
}  // namespace launchtest
