/*
 * Starts the whole host through HostFixture and checks the facade that results. Managers are
 * looked at from C++ through the typed accessors and from Lua through Kelmora.GameFacade.Instance,
 * because both sides remember what they found and must notice when it is replaced or destroyed.
 * Other tests follow the start options into ConstManager, and the hand-over to the scripts through
 * the captured log. Start comes first in a test, except for global state such as stored
 * preferences, the SDK and the log capture, which has to be prepared before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "assets/asset_manager.h"
#include "bind/state.h"
#include "engine/core/log.h"
#include "host/const_manager.h"
#include "host/game_entry.h"
#include "host/lua_manager.h"
#include "host/player_prefs_manager.h"
#include "launch/launch_manager.h"
#include "sdk/analytics_sdk.h"
#include "support/host_fixture.h"

using namespace Kelmora;

namespace {
struct FacadeTest : ::testing::Test, testsupport::HostFixture {};
}  // namespace

TEST_F(FacadeTest, StartUpRegistersTheFourteenManagersInOrderOnThePersistentFacade) {
  Start();
  GameFacade* f = facade();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->gameObject()->name(), "Facade");
  EXPECT_EQ(f->registration_order(),
            (std::vector<std::string>{"ConstManager", "LuaManager", "GameLogicManager", "ResourceManager",
                                      "LevelManager", "TrackManager", "AssetManager", "DisplayManager",
                                      "NetManager", "PlayerPrefsManager", "BundleManager", "LaunchManager",
                                      "PlatformManager", "HttpTestManager"}));
  // Exactly fourteen managers, each a distinct component on the registry object.
  EXPECT_EQ(f->managers().size(), 14u);
  // Collects the component pointers, since fourteen keys alone would not show that two of them
  // share one component.
  std::set<engine::Component*> distinct;
  for (auto& [key, m] : f->managers()) {
    ASSERT_TRUE(m) << key;
    EXPECT_EQ(m->gameObject(), f->gameObject()) << key;
    distinct.insert(m.get());
  }
  EXPECT_EQ(distinct.size(), 14u);
  for (const char* name : {"Facade", "EventSystem", "Canvas"})
    EXPECT_TRUE(world->Find(name)->dont_destroy_on_load()) << name;
  EXPECT_FALSE(world->Find("GameEntry")->dont_destroy_on_load());
  EXPECT_EQ(world->time().targetFrameRate, 30);
  EXPECT_FALSE(engine::Application::multiTouchEnabled());
  // Managers survive a scene change.
  engine::SceneData::LoadScene(*world, nlohmann::json::parse(R"({"scene":"Next","objects":[]})"));
  EXPECT_EQ(GameFacade::Instance(), f);
  EXPECT_NE(f->GetNetManager(), nullptr);
}

TEST_F(FacadeTest, RegisteringAKeyTwiceKeepsTheFirstManager) {
  Start();
  GameFacade* f = facade();
  auto* first = f->GetPlayerManager();
  // Counted before the second AddManager, so a component that was added and then not registered
  // would show up as a larger count.
  size_t components = f->gameObject()->components().size();
  EXPECT_EQ(f->AddManager<PlayerPrefsManager>(ManagerName::PlayerM), first);
  EXPECT_EQ(f->gameObject()->components().size(), components);
  EXPECT_EQ(f->GetManager<PlayerPrefsManager>("NoSuchKey"), nullptr);
  // A key registered with another class is a programming error.
  EXPECT_THROW(f->GetManager<AssetManager>(ManagerName::PlayerM), std::logic_error);
}

TEST_F(FacadeTest, TheTypedAccessorsFollowTheirManagerOutOfExistence) {
  Start();
  GameFacade* f = facade();
  auto* prefs = f->GetPlayerManager();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(f->GetPlayerManager(), prefs);  // the second read uses the entry found by the first
  lua_State* L = f->GetLuaManager()->lua()->L();
  // The loop is long so that compiled reads are covered as well as the first interpreted ones. It
  // counts the reads that were not nil, so the result is 300 while the manager exists and 0 once
  // it is gone; a number in between would mean that some reads were stale.
  const char* read =
      "local n = 0 for i = 1, 300 do if Kelmora.GameFacade.Instance.PlayerManager then n = n + 1 end end "
      "PlayerManagerReads = n";
  // The count comes back through a global and is popped again, which leaves the Lua stack as it
  // was for the next call.
  auto reads = [&] {
    EXPECT_EQ(luaL_dostring(L, read), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "PlayerManagerReads");
    int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return n;
  };
  EXPECT_EQ(reads(), 300);
  // The accessor and the script have both found this manager by now, so the reads after the next
  // frame check that neither hands out the remembered pointer.
  world->Destroy(prefs);
  Frames(1);
  EXPECT_EQ(f->GetPlayerManager(), nullptr);
  EXPECT_EQ(reads(), 0);
}

// The facade's properties are remembered by compiled script reads; every way they change is seen
// on the next read, and an unchanged read gives the same proxy.
TEST_F(FacadeTest, RememberedFacadeReadsSeeEveryChangeOnTheNextRead) {
  Start();
  GameFacade* f = facade();
  lua_State* L = f->GetLuaManager()->lua()->L();
  // What 300 reads of `path` gave: the first one's instance id (-1 for nil) and how many reads
  // gave that same proxy.
  auto reads = [&](const std::string& path) {
    // The script builds a string such as "42 300": the id of the first proxy, then how many of the
    // 300 reads gave that proxy. rawequal ignores any __eq, so two proxies for one object count as
    // different. For nil the result is "-1 300", because nil is rawequal to nil.
    std::string code = "local first, same = nil, 0 for i = 1, 300 do local x = " + path +
                       " if i == 1 then first = x end if rawequal(x, first) then same = same + 1 end end "
                       "Reads = (first == nil and -1 or first:GetInstanceID()) .. ' ' .. same";
    EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "Reads");
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
  };
  // Builds the string that reads gives when all 300 reads yield this object, or nil for a null
  // pointer.
  auto id = [](const engine::Object* o) { return std::to_string(o ? o->GetInstanceID() : -1) + " 300"; };
  const std::string chain = "Kelmora.GameFacade.Instance.PlayerManager";
  GameFacade* second = nullptr;
  struct Case {
    const char* what;
    std::string path;
    std::function<const engine::Object*()> change;  // gives what the reads must then give
  } cases[] = {
      {"manager replaced", chain,
       [&]() -> const engine::Object* {
         auto* stand_in = world->CreateGameObject("StandIn")->AddComponent<PlayerPrefsManager>();
         f->ReplaceManager(ManagerName::PlayerM, stand_in);
         return stand_in;
       }},
      {"manager destroyed", chain,
       [&]() -> const engine::Object* {
         world->Destroy(f->GetPlayerManager());
         Frames(1);
         return nullptr;
       }},
      {"facade instance replaced", "Kelmora.GameFacade.Instance",
       [&]() -> const engine::Object* {
         // Adding another facade component is enough to replace the instance. The first facade
         // still exists, yet after the second is destroyed the reads give nil and do not fall back
         // to it.
         second = world->CreateGameObject("Facade2")->AddComponent<GameFacade>();
         return second;
       }},
      {"facade instance destroyed", "Kelmora.GameFacade.Instance",
       [&]() -> const engine::Object* {
         world->Destroy(second->gameObject());
         Frames(1);
         return nullptr;
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = reads(c.path);
    // A path that was nil from the start would make the change below prove nothing.
    EXPECT_NE(before.substr(0, 3), "-1 ");
    EXPECT_EQ(reads(c.path), before);  // unchanged: the same proxy again
    const engine::Object* now = c.change();
    EXPECT_EQ(reads(c.path), id(now));
  }
}

TEST_F(FacadeTest, SettingsAreCopiedAfterEveryManagerExists) {
  Start({{"Battle", 7}, {"Events", {3, 4}}, {"Version", "1.2.3"}, {"PTR", true}, {"UseSDK", true}});
  auto* c = facade()->GetConstManager();
  EXPECT_EQ(c->Battle, 7);
  EXPECT_EQ(c->Events, (std::vector<int>{3, 4}));
  EXPECT_EQ(c->Version, "1.2.3");
  EXPECT_TRUE(c->PTR);
  EXPECT_TRUE(c->UseSDK);
  // Console and CrashReportVersion were not among the options passed to Start, so they keep their
  // defaults.
  EXPECT_FALSE(c->Console);
  EXPECT_EQ(c->CrashReportVersion, "");
}

TEST_F(FacadeTest, TheStoredConsoleSwitchTurnsTheConsoleOn) {
  // Has to be stored before Start. The stored 1 then wins over the false given in the options.
  engine::PlayerPrefs::SetInt("KEY_CONSLE", 1);
  Start({{"Console", false}});
  EXPECT_TRUE(facade()->GetConstManager()->Console);
}

TEST_F(FacadeTest, ADevelopmentStartHandsOverOnTheEntrysFirstActiveFrame) {
  // The SDK is one instance for the whole process, so without the reset it could still be
  // initialised from an earlier test.
  sdk::AnalyticsSdk::Instance().Reset();
  engine::ScopedLogCapture capture;
  Start({{"LoadFromBundle", false}, {"Version", "0.9.0"}});
  // Start alone does not reach the scripts; the log line appears only after the single frame that
  // follows.
  EXPECT_FALSE(capture->Contains("InitLuaPath"));
  Frames(1);
  EXPECT_TRUE(capture->Contains("InitLuaPath"));
  EXPECT_TRUE(sdk::AnalyticsSdk::Instance().initialised());
  EXPECT_EQ(sdk::AnalyticsSdk::Instance().channel(), "editor");
  EXPECT_EQ(sdk::AnalyticsSdk::Instance().version(), "0.9.0");
  EXPECT_TRUE(sdk::AnalyticsSdk::Instance().mainland());
  EXPECT_FALSE(facade()->GetLaunchManager()->failed());
  EXPECT_EQ(world->Find("Check"), nullptr);  // no launcher scene, no update check
}

TEST_F(FacadeTest, WithoutAFacadeObjectStartUpStopsWithAnError) {
  engine::ScopedLogCapture capture;
  // Builds the world by hand, with a scene that holds the entry object and no Facade.
  world = std::make_unique<engine::World>(clock);
  engine::SceneData::LoadScene(*world, nlohmann::json::parse(R"({"scene":"Launch","objects":[
    {"name":"GameEntry","components":[{"type":"Kelmora.GameEntry"}]}]})"));
  EXPECT_TRUE(capture->Contains("\"Facade\"", engine::LogLevel::Error));
  Frames(2);  // and nothing crashes afterwards
}
