// An update whose start fails twice in a row is rolled back to the version before it.
#include <gtest/gtest.h>

#include "launch/launch_fixture.h"
#include "launch/update_rollback.h"
#include "sdk/analytics_sdk.h"

namespace launchtest {
namespace {

class LaunchRollbackTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    sdk::AnalyticsSdk::Instance().Reset();
    Pack(Content("1.0.0", {{"a.lua", "return 1"}}, {{"one", "1"}, {"two", "2"}}), "1.0.0", true);
    Pack(Content("1.0.1", {{"a.lua", "return 2"}}, {{"one", "1"}, {"two", "2 v1"}}), "1.0.1", false);
    Serve();
    // 1.0.1 installed and past its probation.
    StartClient();
    EXPECT_EQ(Run(), End::Started) << Why();
    EXPECT_TRUE(log->Contains("Launch: version 1.0.1 passed probation"));
  }
  // 1.0.2: bundle two changed, three new, a.lua changed, b.lua new; its GameStart as given.
  void ServeV102(const std::string& game_start) {
    Pack(Content("1.0.2", {{"a.lua", "return 3"}, {"b.lua", "return 'b'"}, {"GameStart.lua", game_start}},
                 {{"one", "1"}, {"two", "2 v2"}, {"three", "3"}}),
         "1.0.2", false);
  }
  bool RolledBack() const {
    for (const auto& e : sdk::AnalyticsSdk::Instance().events())
      if (e.name == "update_rolled_back" && e.properties.at("version") == "1.0.2" &&
          e.properties.at("restored") == "1.0.1")
        return true;
    return false;
  }
};

TEST_F(LaunchRollbackTest, AGoodUpdateDropsItsBackupAfterItsFirstHealthyStart) {
  const auto before = Snapshot(P());
  ServeV102(StartScript("1.0.2"));
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_TRUE(log->Contains("Launch: start 1 of version 1.0.2 on probation"));
  EXPECT_FALSE(fs::exists(P() + "/update_backup"));
  ExpectFullyInstalled("1.0.2");
  EXPECT_NE(Snapshot(P()), before);
}

TEST_F(LaunchRollbackTest, TwoFailedStartsRestoreThePreviousVersionForGood) {
  const auto good = Snapshot(P());
  ServeV102("function GameStart() error('broken start') end\n");
  for (int start = 1; start <= 2; ++start) {
    StartClient();
    ASSERT_EQ(Run(), End::Started) << Why();
    EXPECT_TRUE(log->Contains("broken start")) << start;
    EXPECT_EQ(Installed(), "1.0.2") << start;
    EXPECT_FALSE(RolledBack()) << start;
  }
  // The third start puts 1.0.1 back and runs it; the same server state is not installed again.
  const size_t before = Requested("/1_0_2/AssetBundles/text/two");
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_TRUE(log->Contains("Launch: version 1.0.2 failed 2 starts in a row; rolled back to 1.0.1"));
  EXPECT_TRUE(log->Contains("GAME STARTED 1.0.1"));
  EXPECT_TRUE(RolledBack());
  ExpectFullyInstalled("1.0.1");
  EXPECT_FALSE(fs::exists(P() + "/AssetBundles/text/three"));
  EXPECT_FALSE(fs::exists(P() + "/update_backup"));
  auto now = Snapshot(P());
  now.erase("update_bad.txt");
  EXPECT_EQ(now, good) << "every file as before the update";
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_TRUE(log->Contains("GAME STARTED 1.0.1"));
  EXPECT_EQ(Requested("/1_0_2/AssetBundles/text/two"), before) << "not fetched again";

  // A fixed 1.0.2 on the server is a new state: it installs.
  ServeV102(StartScript("1.0.2 fixed"));
  StartClient();
  ASSERT_EQ(Run(), End::Started) << Why();
  EXPECT_TRUE(log->Contains("GAME STARTED 1.0.2 fixed"));
  ExpectFullyInstalled("1.0.2");
}

}  // namespace
}  // namespace launchtest
