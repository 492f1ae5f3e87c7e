/*
 * Exercises the event bus from both sides: C++ and Lua code send events, and a dispatcher receives
 * the name, the sender and then the arguments one by one. The bus obtains that dispatcher through
 * a lookup function when it first needs it and keeps it until it is reset. EventManagerTest uses a
 * C++ recorder as dispatcher, LuaEventTest a function in a Lua state. The bus is a single object
 * for the whole process, so both fixtures install their lookup on construction and remove it on
 * destruction.
 */
#include "host/event_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"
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
  // The lookup captures this fixture, so it has to go before the fixture does; a later lookup
  // would otherwise reach into a destroyed object.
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
    // Too many arguments drop the whole event; it is not delivered with the first five.
    if (n > EventManager::kMaxArgs) {
      EXPECT_TRUE(dispatcher->calls.empty()) << n << " arguments were delivered";
      continue;
    }
    ASSERT_EQ(dispatcher->calls.size(), 1u) << n;
    const auto& call = dispatcher->calls[0];
    // The name and the sender come first, so argument i is found at position i + 2, and an event
    // without arguments still has two entries.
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
  // A failed lookup is not remembered, so each send tries again. The two early events are lost and
  // not queued, which is why only two calls are recorded at the end.
  EXPECT_EQ(lookups, 2);
  defined = true;
  EventManager::instance().SendEvent("LATE", nullptr, {1});
  EventManager::instance().SendEvent("LATER", nullptr, {2});
  // The first send after the dispatcher appears makes the third lookup; the second one uses the
  // kept dispatcher and makes none.
  EXPECT_EQ(lookups, 3);
  ASSERT_EQ(dispatcher->calls.size(), 2u);
  EXPECT_EQ(dispatcher->calls[0][0].AsString(), "LATE");
}

TEST_F(EventManagerTest, ADispatcherDroppedDuringItsOwnCallStaysAliveForIt) {
  // This dispatcher makes the bus drop it while it is still running. The lookup hands over the
  // only strong reference and leaves null behind, so nothing in the test keeps the object alive.
  // The bus has to hold a reference of its own for the length of the call, and must let go of it
  // afterwards, which the expired weak pointer shows.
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
  // The Lua table is spread like a C++ argument list: name, nil sender, 7 and 'x' make four
  // entries.
  ASSERT_EQ(dispatcher->calls.size(), 1u);
  const auto& call = dispatcher->calls[0];
  ASSERT_EQ(call.size(), 4u);
  EXPECT_EQ(call[0].AsString(), "FROM_LUA");
  EXPECT_EQ(call[2].AsInt(), 7);
  EXPECT_EQ(call[3].AsString(), "x");
}

// A Lua dispatcher, reached through the bus's borrowing path.
class LuaEventTest : public ::testing::Test {
 protected:
  LuaEventTest() {
    EventManager::instance().SetDispatcherLookup(
        [this]() -> engine::Callback { return state->GetFunction("LuaEventManager.SendEvent"); });
  }
  // The destructor body runs before the members are destroyed, so the Lua state still exists when
  // the lookup is taken out.
  ~LuaEventTest() override { EventManager::instance().SetDispatcherLookup(nullptr); }
  std::string Run(const char* code) {
    lua_State* L = state->L();
    // A failing script returns its error message, which then shows up in the caller's comparison.
    if (luaL_dostring(L, code) != 0) return lua_tostring(L, -1);
    // The text is copied before the stack is cleared, because Lua may free the string once nothing
    // refers to it. Numbers count as strings here; other results give an empty text.
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return out;
  }
  engine::ScopedLogCapture log;
  std::unique_ptr<bind::LuaState> state = std::make_unique<bind::LuaState>();
};

TEST_F(LuaEventTest, BorrowedArgumentsArriveAsTheirLuaValues) {
  Run(R"lua(
    LuaEventManager = { seen = {} }
    function LuaEventManager.SendEvent(name, sender, ...)
      local parts = { name, tostring(sender), select('#', ...) }
      for i = 1, select('#', ...) do
        local v = select(i, ...)
        parts[#parts + 1] = type(v) .. ":" .. (type(v) == "userdata" and tostring(IsNull(v)) or tostring(v))
      end
      LuaEventManager.seen[#LuaEventManager.seen + 1] = table.concat(parts, " ")
    end)lua");
  std::string body(300, 'b');
  // A typed null pointer must reach Lua as plain nil. The script would print an object wrapper as
  // userdata, so the two cannot be confused.
  engine::GameObject* none = nullptr;
  EventManager::Send("CLIENT_NET_RECEIVED", {int32_t{1001}, 2.5, body, false});
  EventManager::instance().SendEvent("MIXED", nullptr,
                                     {"text", std::string_view("view"), engine::Value(7), none});
  EventManager::Send("SIX", {1, 2, 3, 4, 5, 6});  // more than five: not delivered
  EventManager::Send("NONE");
  EXPECT_EQ(Run("return table.concat(LuaEventManager.seen, '|')"),
            "CLIENT_NET_RECEIVED nil 4 number:1001 number:2.5 string:" + body +
                " boolean:false|MIXED nil 4 string:text string:view number:7 nil:nil|NONE nil 0");
}

TEST_F(LuaEventTest, ScriptEventsReachAScriptDispatcherAsTheyAreWithoutHostReferences) {
  // The WARM event makes the bus look up and keep its dispatcher before the references are
  // counted. Otherwise the reference held for the dispatcher would show up as a difference at the
  // end.
  Run(R"lua(
    LuaEventManager = { seen = {} }
    function LuaEventManager.SendEvent(name, sender, ...)
      if name == "ERR" then error("listener failed") end
      LuaEventManager.seen[#LuaEventManager.seen + 1] = { name, sender, select('#', ...), ... }
    end
    Kelmora.EventManager.instance:SendEvent("WARM", nil, nil))lua");
  state->ReleaseDropped();
  int64_t refs = state->live_refs();
  // Each entry holds name, sender, argument count and then the arguments, so p[4] is the first
  // argument. ERR raises before it is stored, leaving four entries, and NONE shows that the
  // sending script carries on after it. Tables, functions and the bus arrive as the same objects.
  // The vector arrives as another object with equal fields, hence "other" and the sum 1 + 2 + 3 =
  // 6.
  EXPECT_EQ(Run(R"lua(
    local bus = Kelmora.EventManager.instance
    local t, f, v = {}, function() end, Engine.Vector3(1, 2, 3)
    LuaEventManager.seen = {}
    bus:SendEvent("PLAIN", nil, { 1, "x", true, t, f })
    bus:SendEvent("OBJECTS", bus, { bus, v })
    coroutine.wrap(function() bus:SendEvent("FROM_COROUTINE", nil, { t, "y" }) end)()
    bus:SendEvent("ERR", nil, { 1 })
    bus:SendEvent("NONE")
    local s = LuaEventManager.seen
    local function same(a, b) return rawequal(a, b) and "same" or "other" end
    local p, o, c, n = s[1], s[2], s[3], s[4]
    return table.concat({
      #s,
      p[1], tostring(p[2]), p[3], p[4], p[5], tostring(p[6]), same(p[7], t), same(p[8], f),
      o[1], same(o[2], bus), o[3], same(o[4], bus), same(o[5], v), o[5].x + o[5].y + o[5].z,
      c[1], c[3], same(c[4], t), c[5],
      n[1], n[3] }, " "))lua"),
            "4 PLAIN nil 5 1 x true same same OBJECTS same 2 same other 6 FROM_COROUTINE 2 same y NONE 0");
  // No table, function or text went through a host reference on the way.
  EXPECT_EQ(state->live_refs(), refs);
  EXPECT_EQ(log->Count("listener failed"), 1u);
  // More than five arguments are not delivered.
  EXPECT_EQ(Run(R"lua(
    Kelmora.EventManager.instance:SendEvent("SIX", nil, { 1, 2, 3, 4, 5, 6 })
    return #LuaEventManager.seen)lua"),
            "4");
}

// Runs `f` on a thread with a stack of `bytes`.
void OnSmallStack(size_t bytes, std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  // The thread gets a pointer to this function's own parameter, which stays valid because the join
  // below waits for the thread to finish.
  ASSERT_EQ(pthread_create(&thread, &attr, body, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(LuaEventTest, EndlessRecursionThroughTheHostEndsWithOneErrorOnASmallStack) {
  // The dispatcher sends another event from within itself, without end. The depth counter rises on
  // entry and the after counter only once the inner send has returned, so together they show how
  // far the recursion went and how many levels recovered.
  Run(R"lua(
    LuaEventManager = { depth = 0 }
    function LuaEventManager.SendEvent(name)
      LuaEventManager.depth = LuaEventManager.depth + 1
      Kelmora.EventManager.instance:SendEvent("AGAIN", nil, nil)
      LuaEventManager.after = (LuaEventManager.after or 0) + 1
    end)lua");
  // A 6 MiB stack must be enough for the full permitted depth, so that the nesting limit ends the
  // recursion and not a stack overflow.
  OnSmallStack(6u << 20, [] { EventManager::Send("START"); });
  EXPECT_EQ(Run("return LuaEventManager.depth"), std::to_string(bind::kMaxNestedCalls));
  // The innermost dispatcher failed at its call; every outer one went on after it.
  EXPECT_EQ(Run("return LuaEventManager.after"), std::to_string(bind::kMaxNestedCalls - 1));
  EXPECT_EQ(log->Count("too many nested calls from the host into scripts"), 1u);
  // A script can catch it.
  EventManager::instance().ResetDispatcher();
  // Only the innermost send exceeds the limit. Its pcall catches the error there, so the outer
  // levels see their own sends succeed and the caught counter stops at 1.
  EXPECT_EQ(Run(R"lua(
    LuaEventManager.depth, LuaEventManager.caught = 0, 0
    function LuaEventManager.SendEvent(name)
      LuaEventManager.depth = LuaEventManager.depth + 1
      local ok = pcall(Kelmora.EventManager.instance.SendEvent, Kelmora.EventManager.instance, "AGAIN")
      if not ok then LuaEventManager.caught = LuaEventManager.caught + 1 end
    end
    Kelmora.EventManager.instance:SendEvent("START")
    return LuaEventManager.depth .. " " .. LuaEventManager.caught)lua"),
            std::to_string(bind::kMaxNestedCalls) + " 1");
}

TEST(EventDataTest, ClearKeepsTheName) {
  EventData d;
  d.handler = std::make_shared<testsupport::Recorder>();
  d.instance = engine::Value(3);
  d.parmSelf = engine::Value("self");
  d.priority = 4;
  d.Name = "listener";
  // Clear puts the handler, both values and the priority back to their empty state, but the name
  // stays.
  d.Clear();
  EXPECT_FALSE(d.handler);
  EXPECT_TRUE(d.instance.is_nil());
  EXPECT_TRUE(d.parmSelf.is_nil());
  EXPECT_EQ(d.priority, 0);
  EXPECT_EQ(d.Name, "listener");
}

}  // namespace
}  // namespace Kelmora
