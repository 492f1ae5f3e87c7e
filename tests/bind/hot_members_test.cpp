// Members that compiled script code calls through the FFI: getters of numbers, booleans and
// objects by default, methods marked hot. Each case runs in a loop long enough to be compiled
// and must give what the ordinary path gives, fail as it fails, and run the member once a call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/core/reference_changes.h"
#include "engine/core/scene_changes.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"

namespace {

using testsupport::RunLua;

class HotProbe : public engine::Object {
  ENGINE_OBJECT(HotProbe, engine::Object)

 public:
  // Counts its calls; refuses an empty key after counting.
  int Lookup(std::string_view key, int fallback) {
    ++runs;
    if (key.empty()) throw engine::BindError("empty key");
    return key == "seven" ? 7 : fallback;
  }
  bool Both(bool a, bool b) { return a && b; }
  HotProbe* Self() { return this; }
  HotProbe* Fresh() {
    ++runs;
    made = std::make_shared<HotProbe>();
    return made.get();
  }
  engine::GameObject* Target() const { return target.get(); }
  // A stable property: its setter marks the change, as every host path that changes it must.
  engine::Object* Picked() const {
    ++pick_reads;
    return picked.get();
  }
  void SetPicked(engine::Object* o) {
    engine::MarkReferencesChanged();
    picked = engine::Handle<engine::Object>(o);
  }
  // A hot query that changes the stable property from host code, inside a compiled loop.
  int Swap() {
    engine::Object* was = picked.get();
    SetPicked(spare.get());
    spare = engine::Handle<engine::Object>(was);
    return 0;
  }
  // A getter that reaches a script, not declared so: it must still read right.
  double Asked() const { return ask ? ask->Call(std::vector<engine::Value>{}).AsNumber() : -1; }
  double Declared() const { return Asked(); }
  int runs = 0;
  double amount = 0;
  int count = 0;
  bool flag = false;
  engine::Handle<engine::GameObject> target;
  engine::Handle<engine::Object> picked, spare;
  mutable int pick_reads = 0;
  std::shared_ptr<HotProbe> made;
  engine::Callback ask;
  static void Reflect(engine::ClassBuilder<HotProbe>& c) {
    c.Method("Lookup", &HotProbe::Lookup).Hot();
    c.Method("Both", &HotProbe::Both).Hot();
    c.Method("Fresh", &HotProbe::Fresh).Hot();
    c.Method("Self", &HotProbe::Self);
    c.Property("Target", &HotProbe::Target);
    c.Property("Pick", &HotProbe::Picked, &HotProbe::SetPicked).Stable();
    c.Method("Swap", &HotProbe::Swap).Hot();
    c.Property("Made", [](HotProbe& p) { return p.made.get(); });
    c.Property("Asked", &HotProbe::Asked);
    c.Property("Declared", &HotProbe::Declared).CallsScripts();
    c.Field("amount", &HotProbe::amount);
    c.Field("count", &HotProbe::count);
    c.Field("flag", &HotProbe::flag);
    c.MethodFn("SetAsk", [](HotProbe& p, engine::Callback f) { p.ask = std::move(f); });
  }
};
ENGINE_DEFINE_TYPE(HotProbe, "Kelmora.HotProbe")

class HotMembersTest : public ::testing::Test {
 protected:
  HotMembersTest() {
    HotProbe::StaticType();
    state = testsupport::NewState();
    bind::PushValue(state->L(),
                    engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(probe.get()), probe}));
    lua_setglobal(state->L(), "p");
  }
  engine::ScopedLogCapture log;
  std::unique_ptr<bind::LuaState> state;
  std::shared_ptr<HotProbe> probe = std::make_shared<HotProbe>();
};

constexpr int kLoop = 300;  // well past the compiler's threshold

TEST_F(HotMembersTest, TextAndBooleanMethodsGiveWhatTheOrdinaryPathGives) {
  struct Case {
    const char* body;  // run kLoop times, adding to acc
    const char* want;
    int runs;  // of Lookup
  } cases[] = {
      {"acc = acc + p:Lookup('seven', -1)", "2100", kLoop},
      {"acc = acc + p:Lookup('other', -1)", "-300", kLoop},
      {"acc = acc + p:Lookup('seven')", "2100", kLoop},  // a missing number reads as 0
      {"if p:Both(true, i > 0) then acc = acc + 1 end", "300", 0},
      {"if p:Both(true, nil) then acc = acc + 1 end", "0", 0},  // nil is false, on the ordinary path
      {"if p:Both(true, i == 1) then acc = acc + 1 end", "1", 0},
  };
  for (const auto& c : cases) {
    probe->runs = 0;
    std::string code =
        "local acc = 0 for i = 1, " + std::to_string(kLoop) + " do " + c.body + " end return acc";
    EXPECT_EQ(RunLua(*state, code), c.want) << c.body;
    EXPECT_EQ(probe->runs, c.runs) << c.body;
  }
}

TEST_F(HotMembersTest, FieldWritesStoreWhatTheOrdinaryPathStoresAndCountAsSceneChanges) {
  struct Case {
    const char* body;  // run kLoop times; then the field is read back
    const char* field;
    const char* want;  // "!text": the error it fails with, on its first write
  } cases[] = {
      {"p.amount = i / 2", "amount", "150"},
      {"p.count = i + 0.9", "count", "300"},  // integers truncate
      {"p.flag = i % 2 == 1", "flag", "false"},
      {"p.count = i < 300 and i or tostring(i)", "count", "!test:1: expected integer, got string"},
      {"p.flag = i < 300 or 1", "flag", "!test:1: expected boolean, got number"},
  };
  for (const auto& c : cases) {
    const uint64_t before = engine::SceneChanges();
    std::string code = "for i = 1, " + std::to_string(kLoop) + " do " + c.body + " end return p." + c.field;
    if (c.want[0] != '!') {
      EXPECT_EQ(RunLua(*state, code), c.want) << c.body;
      EXPECT_GE(engine::SceneChanges() - before, static_cast<uint64_t>(kLoop)) << c.body;
      continue;
    }
    try {
      RunLua(*state, code);
      ADD_FAILURE() << c.body << " was taken";
    } catch (const bind::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.want + 1), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(probe->amount, 150);
  EXPECT_EQ(probe->count, 299);
}

TEST_F(HotMembersTest, OnlyMarkedMethodsTakeTheCompiledPath) {
  // A hot method is a Lua wrapper around the FFI call; the others stay C functions.
  for (auto [name, what] : {std::pair{"Lookup", "Lua"}, {"Both", "Lua"}, {"Fresh", "Lua"}, {"Self", "C"}})
    EXPECT_EQ(RunLua(*state, std::string("return debug.getinfo(p.") + name + ").what"), what) << name;
}

TEST_F(HotMembersTest, AFailingMemberRunsOnceAndFailsWithItsMessageAndLine) {
  struct Case {
    const char* last;  // the argument of the last call
    const char* message;
    int runs;
  } cases[] = {
      {"''", "test:2: empty key", kLoop},                       // the member itself refuses
      {"7", "test:2: expected string, got number", kLoop - 1},  // the binding refuses, as before
  };
  for (const auto& c : cases) {
    probe->runs = 0;
    std::string code = "local acc = 0\nfor i = 1, " + std::to_string(kLoop) +
                       " do acc = acc + p:Lookup(i < " + std::to_string(kLoop) + " and 'seven' or " + c.last +
                       ", 0) end";
    try {
      RunLua(*state, code);
      ADD_FAILURE() << c.last << " was taken";
    } catch (const bind::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(probe->runs, c.runs) << c.last;
  }
}

TEST_F(HotMembersTest, ObjectResultsAreTheCachedProxies) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  probe->target = world.CreateGameObject("Target");
  bind::PushValue(state->L(), engine::Value(static_cast<engine::Object*>(probe->target.get())));
  lua_setglobal(state->L(), "go");
  const std::string loop = "for i = 1, " + std::to_string(kLoop) + " do ";
  // A property: the same userdata every time, the one scripts already hold.
  EXPECT_EQ(RunLua(*state, "local same = 0 " + loop +
                               "if rawequal(p.Target, go) then same = same + 1 end end return same"),
            std::to_string(kLoop));
  EXPECT_EQ(RunLua(*state, "local same = 0 " + loop +
                               "if rawequal(p:Self(), p) then same = same + 1 end end return same"),
            std::to_string(kLoop));
  // A hot method whose object no script has seen yet: one new proxy a call, the method run once.
  probe->runs = 0;
  EXPECT_EQ(
      RunLua(*state, "local n = 0 " + loop +
                         "local f = p:Fresh() if f ~= p and rawequal(f, f:Self()) then n = n + 1 end end "
                         "return n"),
      std::to_string(kLoop));
  EXPECT_EQ(probe->runs, kLoop);
  // A destroyed object reads as nil, and no object as nil.
  world.Destroy(probe->target.get());
  world.Step(*clock, 0.1);
  EXPECT_EQ(RunLua(*state, "local n = 0 " + loop + "if p.Target == nil then n = n + 1 end end return n"),
            std::to_string(kLoop));
  probe->target = nullptr;
  EXPECT_EQ(RunLua(*state, "local n = 0 " + loop + "if p.Target == nil then n = n + 1 end end return n"),
            std::to_string(kLoop));
  // An unloaded object whose memory its owner still holds reads as nil too.
  ASSERT_NE(probe->made, nullptr);
  EXPECT_EQ(RunLua(*state, "local n = 0 " + loop + "if p.Made ~= nil then n = n + 1 end end return n"),
            std::to_string(kLoop));
  probe->made->MarkUnloaded();
  EXPECT_EQ(RunLua(*state, "local n = 0 " + loop + "if p.Made == nil then n = n + 1 end end return n"),
            std::to_string(kLoop));
}

TEST_F(HotMembersTest, AGetterThatReachesAScriptReadsThroughTheLuaApi) {
  RunLua(*state, "asked = 0 p:SetAsk(function() asked = asked + 1 return 2 end)");
  for (const char* name : {"Asked", "Declared"}) {
    std::string code = "asked = 0 local acc = 0 for i = 1, " + std::to_string(kLoop) + " do acc = acc + p." +
                       name + " end return acc .. ' ' .. asked";
    EXPECT_EQ(RunLua(*state, code), std::to_string(2 * kLoop) + " " + std::to_string(kLoop)) << name;
  }
}

TEST_F(HotMembersTest, AStablePropertyIsRememberedUntilItsValueCanHaveChanged) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  engine::GameObject *a = nullptr, *b = nullptr;
  auto other = std::make_shared<HotProbe>();
  other->set_name("Other");
  lua_State* L = state->L();
  bind::PushValue(L, engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(other.get()), other}));
  lua_setglobal(L, "other");
  auto owner = std::make_shared<HotProbe>();
  bind::PushValue(L, engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(owner.get()), owner}));
  lua_setglobal(L, "owner");

  // What the loop read: the first result's name (or nil) and how many reads gave `want` itself.
  auto reads = [&](const std::string& self, const std::string& prop, const std::string& want) {
    return RunLua(*state, "local same, first = 0 for i = 1, " + std::to_string(kLoop) +
                              " do local x = " + self + "." + prop +
                              " if i == 1 then first = x == nil and 'nil' or x.name end "
                              "if rawequal(x, " +
                              want + ") then same = same + 1 end end return first .. ' ' .. same");
  };
  const std::string all = " " + std::to_string(kLoop);
  struct Case {
    const char* what;
    const char* prop;
    std::function<void()> change;  // after a warm loop that read `a`
    const char* lua_change;        // or this, from a script
    const char* want;              // the global the reads must give
    std::string result;
  } cases[] = {
      {"setter from a script", "Pick", nullptr, "p.Pick = b", "b", "B" + all},
      {"setter from host code", "Pick", [&] { probe->SetPicked(b); }, nullptr, "b", "B" + all},
      {"object destroyed", "Pick", [&] { world.Destroy(a), world.Step(*clock, 0.1); }, nullptr, "nil",
       "nil" + all},
      {"object unloaded", "Pick", [&] { probe->SetPicked(other.get()), other->MarkUnloaded(); }, nullptr,
       "nil", "nil" + all},
      {"scene unloaded", "Pick",
       [&] {
         engine::SceneData::LoadScene(world, nlohmann::json::parse(R"({"scene":"Next","objects":[]})"));
         world.Step(*clock, 0.1);
       },
       nullptr, "nil", "nil" + all},
      // Not declared stable: a host write that marks nothing is read right away.
      {"undeclared property written by host code", "Target", [&] { probe->target = b; }, nullptr, "b",
       "B" + all},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    a = world.CreateGameObject("A"), b = world.CreateGameObject("B");
    for (auto [name, object] : {std::pair{"a", a}, {"b", b}}) {
      bind::PushValue(L, engine::Value(static_cast<engine::Object*>(object)));
      lua_setglobal(L, name);
    }
    probe->SetPicked(a);
    probe->target = a;
    probe->pick_reads = 0;
    ASSERT_EQ(reads("p", c.prop, "a"), "A" + all);
    const bool stable = std::string(c.prop) == "Pick";
    if (stable) {
      EXPECT_LE(probe->pick_reads, 2);  // remembered, not read each time
    }
    const double count = *engine::ReferenceChangesAddress();
    if (c.change) c.change();
    if (c.lua_change) RunLua(*state, c.lua_change);
    if (!stable) {
      EXPECT_EQ(*engine::ReferenceChangesAddress(), count);
    }
    EXPECT_EQ(reads("p", c.prop, c.want), c.result);
  }

  // A host change inside the same compiled loop, through a hot call: every read sees it.
  engine::GameObject* x = world.CreateGameObject("X");
  engine::GameObject* y = world.CreateGameObject("Y");
  probe->SetPicked(x);
  probe->spare = y;
  EXPECT_EQ(
      RunLua(*state, "local flips, prev = 0, p.Pick for i = 1, " + std::to_string(kLoop) +
                         " do p:Swap() local now = p.Pick "
                         "if not rawequal(now, prev) and now ~= nil then flips = flips + 1 end prev = now "
                         "end return flips"),
      std::to_string(kLoop));

  // And a script write inside the loop (an ordinary call through the Lua API).
  RunLua(*state, "x, y = p.Pick, owner");
  EXPECT_EQ(RunLua(*state, "local seen = 0 for i = 1, " + std::to_string(kLoop) +
                               " do p.Pick = i % 2 == 0 and x or y "
                               "if rawequal(p.Pick, i % 2 == 0 and x or y) then seen = seen + 1 end end "
                               "return seen"),
            std::to_string(kLoop));

  // The object that owns the property destroyed: the read fails as on the ordinary path.
  owner->SetPicked(x);
  EXPECT_EQ(reads("owner", "Pick", "nil"), "X 0");
  owner->MarkUnloaded();
  try {
    reads("owner", "Pick", "nil");
    ADD_FAILURE() << "a read on a destroyed owner succeeded";
  } catch (const bind::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("on a destroyed object"), std::string::npos) << e.what();
  }
}

}  // namespace
