// The utilities as the scripts reach them: under Kelmora, static members with '.'.
#include <gtest/gtest.h>

#include "host/lua_host_fixture.h"
#include "sdk/analytics_sdk.h"
#include "sdk/channel_sdk.h"

namespace {

// Each function packs its results into one string for the test to compare. pcall turns an error
// raised by a host call into false plus a message, so a refused call can be checked without ending
// the script.
constexpr const char* kUtilitiesScript = R"lua(
U = {}
function U.Random()
  Kelmora.CRandUtility.NewRand(0)
  local a, b = Kelmora.CRandUtility.Range(0, 100), Kelmora.CRandUtility.Range(0, 100)
  local ok, err = pcall(Kelmora.CRandUtility.Range, 6, 5)
  return a .. "," .. b .. "," .. Kelmora.CRandUtility.Range(5, 5) .. "," .. tostring(ok) .. "," .. tostring(err)
end
function U.Bezier()
  local points = Kelmora.BezierUtility.BezierBy(Engine.Vector3(0, 0, 0), Engine.Vector3(0, 0, 0),
                                                Engine.Vector3(0, 0, 0), Engine.Vector3(2, 4, 6))
  local last = points[#points]
  return #points .. ":" .. last.x .. "," .. last.y .. "," .. last.z
end
function U.Split()
  return table.concat(Kelmora.AnimationUtility.SplitSpecificDescription("a[b]c"), "|")
end
function U.Channel()
  return Kelmora.AppUtility.GetGameChannelType() .. "," .. tostring(Kelmora.AppUtility.IsIosPlatform())
end
function U.Track()
  local track = Kelmora.GameFacade.Instance.TrackManager
  track:Add_Dictionary("stage", 3)
  track:TrackEvent("battle")
  local ok = pcall(track.Add_Dictionary, track, "stage", 4)
  return tostring(ok)
end
)lua";

class UtilitiesScriptTest : public testsupport::LuaHostTest {
 protected:
  // Runs for each test, so each one starts with a newly loaded script.
  void SetUp() override {
    LuaHostTest::SetUp();
    Load("utilities_fixture", kUtilitiesScript);
  }
};

TEST_F(UtilitiesScriptTest, RandomNumbersFromScripts) {
  std::string got = Call("U.Random").AsString();
  // The script returns "72,81,5,false,<message>", and cutting at ",false," leaves the three
  // numbers. Seed 0 makes the first two repeatable, and equal bounds give the bound itself, 5. Had
  // the bad range been accepted, the cut would find nothing and the comparison would fail.
  EXPECT_EQ(got.substr(0, got.find(",false,")), "72,81,5");
  EXPECT_NE(got.find("Range: x (6) is greater than y (5)"), std::string::npos) << got;
}

TEST_F(UtilitiesScriptTest, ListsComeBackAsTables) {
  // A hundred points, the last one exactly on the end point.
  EXPECT_EQ(Call("U.Bezier").AsString(), "100:2,4,6");
  // Both brackets act as separators and are dropped.
  EXPECT_EQ(Call("U.Split").AsString(), "a|b|c");
}

TEST_F(UtilitiesScriptTest, ChannelAndTracking) {
  sdk::ChannelSdk::Instance().Reset();
  sdk::AnalyticsSdk::Instance().Reset();
  EXPECT_EQ(Call("U.Channel").AsString(), "994,false");
  // This false is the pcall result: adding "stage" twice raised an error. The event had gone out
  // before that, with 3.
  EXPECT_EQ(Call("U.Track").AsString(), "false");
  ASSERT_EQ(sdk::AnalyticsSdk::Instance().events().size(), 1u);
  EXPECT_EQ(sdk::AnalyticsSdk::Instance().events()[0].properties.at("stage"), "3");
}

}  // namespace
