/*
 * Checks that a TrackManager on a live game object passes events, properties and player identity
 * on to the analytics SDK. Properties gather through Add_Dictionary, travel with each TrackEvent
 * as strings, and stay until Clear_Dictionary. The tests read the result back from the SDK's
 * single shared instance, so the fixture resets it before each test.
 */
#include "host/track_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "sdk/analytics_sdk.h"

namespace {

using Kelmora::TrackManager;

class TrackManagerTest : public ::testing::Test {
 protected:
  // Runs after the members below are built, so the component already exists when the SDK is reset.
  void SetUp() override { sdk::AnalyticsSdk::Instance().Reset(); }
  engine::ScopedLogCapture log;
  engine::World world{std::make_shared<engine::ManualClock>()};
  // Must stay below world, which its initialiser uses; the fixture does not delete it.
  TrackManager* track = world.CreateGameObject("Facade")->AddComponent<TrackManager>();
  const std::vector<sdk::AnalyticsSdk::TrackedEvent>& events() {
    return sdk::AnalyticsSdk::Instance().events();
  }
};

TEST_F(TrackManagerTest, EventsCarryThePropertiesSinceTheLastClear) {
  track->Add_Dictionary("stage", engine::Value(3));
  track->Add_Dictionary("hero", engine::Value("Ayla"));
  track->TrackEvent("battle_start");
  track->Add_Dictionary("won", engine::Value(true));
  track->TrackEvent("battle_end");
  track->Clear_Dictionary();
  track->TrackEvent("idle");

  ASSERT_EQ(events().size(), 3u);
  EXPECT_EQ(events()[0].name, "battle_start");
  EXPECT_EQ(events()[0].properties, (std::map<std::string, std::string>{{"stage", "3"}, {"hero", "Ayla"}}));
  // Sending does not clear: the second event still has the first two properties.
  EXPECT_EQ(events()[1].properties,
            (std::map<std::string, std::string>{{"stage", "3"}, {"hero", "Ayla"}, {"won", "true"}}));
  EXPECT_TRUE(events()[2].properties.empty());
}

TEST_F(TrackManagerTest, ADuplicateKeyIsAnErrorAndKeepsTheFirstValue) {
  track->Add_Dictionary("stage", engine::Value(3));
  // The refused 4 must not replace the 3, which the event sent afterwards still carries.
  EXPECT_THROW(track->Add_Dictionary("stage", engine::Value(4)), std::invalid_argument);
  track->TrackEvent("e");
  EXPECT_EQ(events().at(0).properties.at("stage"), "3");
}

TEST_F(TrackManagerTest, ListPropertiesAreSentAsJsonArrays) {
  EXPECT_TRUE(track->GetList().empty());
  track->Add_Dictionary("cards", engine::Value(engine::ValueArray{"a", "b\"c"}));
  track->TrackEvent("deck");
  // The whole list travels as one string, with the quote inside b"c escaped.
  EXPECT_EQ(events().at(0).properties.at("cards"), R"(["a","b\"c"])");
}

TEST_F(TrackManagerTest, IdentityGoesToTheSdk) {
  auto& sdk = sdk::AnalyticsSdk::Instance();
  track->SetUser("u-17");
  track->SetName("Ayla");
  track->SetLevel(12);
  track->SetServer("s3");
  EXPECT_EQ(sdk.player(), "u-17");
  EXPECT_EQ(sdk.player_name(), "Ayla");
  EXPECT_EQ(sdk.player_level(), 12);
  EXPECT_EQ(sdk.player_server(), "s3");
  track->ClearUser();
  EXPECT_EQ(sdk.player(), "");
  EXPECT_EQ(track->GetDeviceID(), "");
}

}  // namespace
