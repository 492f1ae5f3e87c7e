#include "host/event_manager.h"

#include <gtest/gtest.h>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/log.h"
#include "host/event_data.h"
#include "support/recorder.h"

namespace Kelmora {
namespace {

class EventManagerTest : public ::testing::Test {
 protected:
  EventManagerTest() {
    EventManager::instance().SetDispatcherLookup([this]() -> engine::Callback {
      ++lookups;
      return defined ? dispatcher : nullptr;
    });
  }
  ~EventManagerTest() override { EventManager::instance().SetDispatcherLookup(nullptr); }

  std::shared_ptr<testsupport::Recorder> dispatcher = std::make_shared<testsupport::Recorder>();
  bool defined = true;
  int lookups = 0;
};

TEST_F(EventManagerTest, ArgumentsAreSpreadAndASixthDropsTheEvent) {
  for (size_t n = 0; n <= 6; ++n) {
    dispatcher->calls.clear();
    std::vector<engine::Value> args;
    for (size_t i = 0; i < n; ++i) args.emplace_back(static_cast<int>(i));
    EventManager::instance().SendEvent("E", nullptr, args);
    if (n > EventManager::kMaxArgs) {
      EXPECT_TRUE(dispatcher->calls.empty()) << n << " arguments were delivered";
      continue;
    }
    ASSERT_EQ(dispatcher->calls.size(), 1u) << n;
    const auto& call = dispatcher->calls[0];
    ASSERT_EQ(call.size(), n + 2);
    EXPECT_EQ(call[0].AsString(), "E");
    EXPECT_TRUE(call[1].is_nil());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(call[i + 2].AsInt(), static_cast<int64_t>(i));
  }
}

TEST_F(EventManagerTest, ALateDispatcherIsLookedUpUntilFoundThenKept) {
  defined = false;
  EventManager::instance().SendEvent("EARLY", nullptr, {});
  EventManager::instance().SendEvent("EARLY", nullptr, {});
  EXPECT_EQ(lookups, 2);
  defined = true;
  EventManager::instance().SendEvent("LATE", nullptr, {1});
  EventManager::instance().SendEvent("LATER", nullptr, {2});
  EXPECT_EQ(lookups, 3);
  ASSERT_EQ(dispatcher->calls.size(), 2u);
  EXPECT_EQ(dispatcher->calls[0][0].AsString(), "LATE");
}

TEST_F(EventManagerTest, ADispatcherDroppedDuringItsOwnCallStaysAliveForIt) {
  auto self_dropping =
      std::make_shared<testsupport::Recorder>([] { EventManager::instance().ResetDispatcher(); });
  std::weak_ptr<testsupport::Recorder> watch = self_dropping;
  EventManager::instance().SetDispatcherLookup(
      [&]() -> engine::Callback { return std::exchange(self_dropping, nullptr); });
  EventManager::instance().SendEvent("E", nullptr, {});
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(EventManager::instance().has_dispatcher());
}

TEST_F(EventManagerTest, ScriptsSendThroughTheSameBus) {
  engine::ScopedLogCapture quiet;
  bind::LuaState state;
  ASSERT_EQ(luaL_dostring(state.L(), "Kelmora.EventManager.instance:SendEvent('FROM_LUA', nil, {7, 'x'})"), 0)
      << lua_tostring(state.L(), -1);
  ASSERT_EQ(dispatcher->calls.size(), 1u);
  const auto& call = dispatcher->calls[0];
  ASSERT_EQ(call.size(), 4u);
  EXPECT_EQ(call[0].AsString(), "FROM_LUA");
  EXPECT_EQ(call[2].AsInt(), 7);
  EXPECT_EQ(call[3].AsString(), "x");
}

TEST(EventDataTest, ClearKeepsTheName) {
  EventData d;
  d.handler = std::make_shared<testsupport::Recorder>();
  d.instance = engine::Value(3);
  d.parmSelf = engine::Value("self");
  d.priority = 4;
  d.Name = "listener";
  d.Clear();
  EXPECT_FALSE(d.handler);
  EXPECT_TRUE(d.instance.is_nil());
  EXPECT_TRUE(d.parmSelf.is_nil());
  EXPECT_EQ(d.priority, 0);
  EXPECT_EQ(d.Name, "listener");
}

}  // namespace
}  // namespace Kelmora
