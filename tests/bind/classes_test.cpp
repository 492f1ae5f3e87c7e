/*
 * Exposes a small Probe class to Lua and checks the binding from both sides: argument conversion,
 * errors, object identity, references, value types and compiled loops. The fixture makes sure
 * Probe's type exists before it creates the Lua state, and the tests then place objects in globals
 * and run short scripts through RunLua. Two groups of cases are shared helpers, run once with call
 * slots available and once with all of them taken, so that both ways of calling must agree.
 */
#include "bind/classes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bind/call_slots.h"
#include "bind/convert.h"
#include "bind/lua_test_util.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

using testsupport::RunLua;

// A script-facing class with one member of each kind.
class Probe : public engine::Object {
  ENGINE_OBJECT(Probe, engine::Object)

 public:
  // Adds bias so that the result shows which object the call reached.
  double Add(double a, double b) { return a + b + bias; }
  std::string Greet(std::string who) { return "hello " + who; }
  static int Twice(int x) { return 2 * x; }
  static int Count(int a, int b, int c) { return a + b + c; }
  // Calls back into Lua with 20, so a function that adds one returns 21 through both layers.
  int Call(engine::Callback fn) {
    return static_cast<int>(fn->Call(std::vector<engine::Value>{engine::Value(20)}).AsInt());
  }
  void Fail() { throw engine::BindError("probe refused"); }
  // One parameter of each kind the binding reads straight from the stack.
  static std::string Describe(std::string_view s, bool b, Probe* other, engine::Vector3 v) {
    // Joins each argument as it arrived, so a call without arguments shows the defaults:
    // "|false|none|0.000000".
    return std::string(s) + "|" + (b ? "true" : "false") + "|" +
           (other ? std::to_string(other->bias) : "none") + "|" + std::to_string(v.x + v.y + v.z);
  }
  double bias = 0;
  int calls = 0;
  engine::Vector3 where;
  engine::Quaternion turn;
  // Static, so a value written by a script outlives that test's Lua state.
  static inline int level = 3;
  static void Reflect(engine::ClassBuilder<Probe>& c) {
    // Marked hot, so the compiled-loop test has a method to call on that path; the other members
    // are bound plainly.
    c.Method("Add", &Probe::Add).Hot();
    c.Method("Greet", &Probe::Greet);
    c.Method("Call", &Probe::Call);
    c.Method("Fail", &Probe::Fail);
    c.Field("bias", &Probe::bias);
    c.Field("where", &Probe::where);
    c.Field("turn", &Probe::turn);
    c.ReadOnlyField("calls", &Probe::calls);
    c.StaticMethod("Twice", &Probe::Twice);
    c.StaticMethod("Count", &Probe::Count);
    c.StaticMethod("Describe", &Probe::Describe);
    c.StaticField("level", &Probe::level);
    c.Constant("LIMIT", 5);
  }
};
ENGINE_DEFINE_TYPE(Probe, "Kelmora.Probe")

class ClassBindingTest : public ::testing::Test {
 protected:
  ClassBindingTest() {
    // Touches the type before the state is created, so that Probe is among the classes the new
    // state offers.
    Probe::StaticType();
    state = testsupport::NewState();
  }
  void SetGlobal(const char* name, const engine::Value& v) {
    bind::PushValue(state->L(), v);
    lua_setglobal(state->L(), name);
  }
  // The shared cases of the two tests below, run again where number members have no slot.
  void ExpectCallingConventions();
  void ExpectHostFailuresAsLuaErrors();
  engine::ScopedLogCapture log;
  std::unique_ptr<bind::LuaState> state;
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  // Carries a handle together with the owning pointer, so the script's reference also keeps the
  // probe alive.
  engine::Value probe_value{engine::ObjectRef{engine::Handle<engine::Object>(probe.get()), probe}};
};

// Runs scripts in order on one probe, so later cases see earlier writes: bias is 10 from the third
// case until a Describe case sets it to 2. Probe.New() makes a separate object with bias 0, hence
// 1 + 1 = 2. In the vector case, y of (1, 2, 3) is 2 and the sum's x is 1 + 1, which gives 4.
void ClassBindingTest::ExpectCallingConventions() {
  SetGlobal("p", probe_value);
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"return p:Add(2, 3)", "5"},
      {"return p:Add(nil, '3')", "3"},  // as the C API reads numbers: nil is 0, numeric strings count
      {"p.bias = 10 return p:Add(2, 3)", "15"},
      {"return p:Greet('you')", "hello you"},
      {"return Kelmora.Probe.Twice(21)", "42"},
      {"return Kelmora.Probe.Count(1, 2, 3)", "6"},
      {"return Kelmora.Probe.LIMIT", "5"},
      {"Kelmora.Probe.level = 7 return Kelmora.Probe.level", "7"},
      {"return p:Call(function(x) return x + 1 end)", "21"},
      {"return p.unknown", "nil"},
      {"return Kelmora.Probe.New():Add(1, 1)", "2"},
      {"return Engine.Vector3.New(1, 2, 3).y + (Engine.Vector3(1, 1, 1) + Engine.Vector3.one).x", "4"},
      {"return tostring(Engine.Quaternion.identity.w)", "1"},
      {"p.bias = 2 return Kelmora.Probe.Describe('ab', true, p, Engine.Vector3(1, 2, 3))",
       "ab|true|2.000000|6.000000"},
      {"return Kelmora.Probe.Describe()", "|false|none|0.000000"},  // nil reads as the default
      {"return Kelmora.Probe.Describe('x', p, nil, nil)", "x|true|none|0.000000"},  // an object is true
      {"return Kelmora.Probe.Twice(2.9)", "4"},                                     // integers truncate
  };
  for (const auto& c : cases) EXPECT_EQ(RunLua(*state, c.code), c.want) << c.code;
  // Read from C++, this shows that the script wrote the host's own variable and not a copy in a
  // Lua table.
  EXPECT_EQ(Probe::level, 7);
}

TEST_F(ClassBindingTest, MembersFollowTheCallingConventions) { ExpectCallingConventions(); }

// Each script must raise a ScriptError that holds the expected text and the place in the script,
// and must leave the Lua stack at its old height. Argument numbers count the object itself, so the
// first value given to p:Add is argument 2.
void ClassBindingTest::ExpectHostFailuresAsLuaErrors() {
  SetGlobal("p", probe_value);
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"p:Fail()", "probe refused"},
      {"p.calls = 1", "read-only"},
      {"p.nothing = 1", "no such member"},
      {"p.Add(1, 2)", "(call it with ':')"},
      {"p:Greet({})", "expected string"},
      {"p:Add({}, 1)", "bad argument #2 to 'Kelmora.Probe:Add' (number expected, got table)"},
      {"p:Greet(coroutine.create(print))", "cannot be passed to the host"},
      {"Kelmora.Probe.Describe(1)", "expected string, got number"},
      {"Kelmora.Probe.Describe('a', 1)", "expected boolean, got number"},
      {"Kelmora.Probe.Describe('a', true, {})", "expected object, got script value"},
      {"Kelmora.Probe.Describe('a', true, Kelmora.EventManager.instance)",
       "expected Probe, got EventManager"},
      {"Kelmora.Probe.Describe('a', true, nil, 5)", "unexpected value kind number"},
      {"Kelmora.Probe.Describe('a', true, nil, Engine.Color.white)", "unexpected value kind Color"},
      {"Kelmora.Probe.Twice(0/0)", "expected finite number"},
      {"Kelmora.Probe.Twice(1e300)", "out of range"},
  };
  lua_State* L = state->L();
  for (const auto& c : cases) {
    int top = lua_gettop(L);
    try {
      RunLua(*state, c.code);
      ADD_FAILURE() << c.code << " did not fail";
    } catch (const bind::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.code << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("test:1"), std::string::npos) << "no location in " << e.what();
    }
    // An entry left behind by a failing call would add up over many errors.
    EXPECT_EQ(lua_gettop(L), top) << c.code;
  }
}

TEST_F(ClassBindingTest, HostFailuresBecomeLuaErrors) { ExpectHostFailuresAsLuaErrors(); }

TEST_F(ClassBindingTest, OneNativeObjectIsOneUserdataAndGoesNullWhenDestroyed) {
  engine::World world;
  engine::GameObject* go = world.CreateGameObject("Hero");
  // The same object is pushed twice on purpose, to see whether the two globals end up as one
  // userdata.
  SetGlobal("a", engine::Value(static_cast<engine::Object*>(go)));
  SetGlobal("b", engine::Value(static_cast<engine::Object*>(go)));
  // Raw equality and a table lookup both go by identity, so two separate wrappers would fail here
  // even if they compared equal.
  EXPECT_EQ(RunLua(*state, "local t = {[a] = 1} return rawequal(a, b) and t[b] == 1"), "true");
  EXPECT_EQ(RunLua(*state, "return a.name .. ' ' .. tostring(IsNull(a))"), "Hero false");

  world.Destroy(go);
  // The step lets the world carry out the destruction before the script looks at the object again.
  world.Step();
  EXPECT_EQ(RunLua(*state, "return IsNull(a) and IsNull(nil) and not IsNull({})"), "true");
  EXPECT_THROW(RunLua(*state, "return a.name"), bind::ScriptError);
  try {
    RunLua(*state, "a:SetActive(false)");
  } catch (const bind::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("destroyed"), std::string::npos) << e.what();
  }
}

TEST_F(ClassBindingTest, BindingCallsLeaveTheStackAndReferencesAsFound) {
  SetGlobal("p", probe_value);
  lua_State* L = state->L();
  // Clears references still waiting for release, so the count below starts from a settled number.
  state->ReleaseDropped();
  int top = lua_gettop(L);
  int64_t refs = state->live_refs();
  // The function expression sits inside the loop, so each of the 50 rounds hands the host a new
  // callback and with it a new reference.
  RunLua(*state, "for i = 1, 50 do p:Call(function(x) return x end) p:Add(i, i) end");
  EXPECT_EQ(lua_gettop(L), top);
  // The callbacks the host dropped wait for the main thread's release.
  EXPECT_GE(state->live_refs(), refs + 50);
  state->ReleaseDropped();
  EXPECT_EQ(state->live_refs(), refs);
}

// Number-only members normally run from call slots; with every slot taken they fall back to
// closures and must behave the same.
TEST_F(ClassBindingTest, NumberMembersWorkWithoutAFreeCallSlot) {
  // The old state goes first and gives back the slots it holds; otherwise the new state's would
  // not all be taken.
  state.reset();
  std::vector<std::unique_ptr<bind::CallSlot>> taken;
  for (;;) {
    auto slot = std::make_unique<bind::CallSlot>([](lua_State*, const void*) { return 0; }, nullptr);
    // A null function means that no slot was free. The slots taken so far stay in the vector,
    // which lives until the test ends, so the state made next finds none.
    if (!slot->function()) break;
    taken.push_back(std::move(slot));
  }
  state = testsupport::NewState();
  ExpectCallingConventions();
  ExpectHostFailuresAsLuaErrors();
}

// Value types are plain tables sharing a metatable: fields are table fields, arithmetic makes
// new tables of the same type, and they cross to the host and back by value.
TEST_F(ClassBindingTest, ValueTypesArePlainTablesWithTheirArithmetic) {
  SetGlobal("p", probe_value);
  // Some results worked out: Vector3.New(1, 1) leaves z at 0, so the sum with (1, 2, 3) is (2, 3,
  // 3). 2 x ((3, 4) - (1, 1)) x 0.5 is (2, 3), whose length is the root of 13, about 3.606. A turn
  // of 90 degrees about y takes (1, 0, 0) to (0, 0, -1).
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"local v = Engine.Vector3(1, 2, 3) return type(v) .. rawget(v, 'y')", "table2"},
      {"local a, b = Engine.Vector3(1, 2, 3), Engine.Vector3.New(1, 1) "
       "local c = a + b return tostring(c) .. tostring(getmetatable(c) == getmetatable(a))",
       "Vector3(2.000000, 3.000000, 3.000000)true"},
      {"local v = 2 * (Engine.Vector2(3, 4) - Engine.Vector2.one) * 0.5 return v.x .. ' ' .. v.magnitude",
       "2 3.605551275464"},
      {"return tostring(-Engine.Vector3.up == Engine.Vector3(0, -1, 0))", "true"},
      {"local z = Engine.Vector3.zero z.x = 5 return Engine.Vector3.zero.x", "0"},  // constants are fresh
      {"local c = Engine.Color.white c.a = 0.5 return tostring(c)",
       "Color(1.000000, 1.000000, 1.000000, 0.500000)"},
      {"local q = Engine.Quaternion.Euler(0, 90, 0) local v = q * Engine.Vector3(1, 0, 0) "
       "return string.format('%.3f %.3f %.1f', v.x, v.z, q.eulerAngles.y)",
       "0.000 -1.000 90.0"},
      {"p.where = Engine.Vector3(1, 2, 3) + Engine.Vector3.one local w = p.where "
       "return w.z .. tostring(getmetatable(w) == getmetatable(Engine.Vector3.one))",
       "4true"},
      {"p.turn = Engine.Quaternion.identity * Engine.Quaternion.Euler(0, 0, 90) "
       "return string.format('%.1f', p.turn.eulerAngles.z)",
       "90.0"},
      {"p.where = nil return p.where.x", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunLua(*state, c.code), c.want) << c.code;
  // The turn of 90 degrees written by the script has w = cos 45 degrees, the root of 0.5.
  EXPECT_FLOAT_EQ(probe->turn.w, std::sqrt(0.5f));
  // A component that is no number, a colour for a vector field, and a quaternion times a number
  // must each be refused, not converted.
  for (const char* bad : {"return Engine.Vector3('a')", "p.where = Engine.Color.white",
                          "return Engine.Quaternion.identity * 2"})
    EXPECT_THROW(RunLua(*state, bad), bind::ScriptError) << bad;
}

// Hot members (fields of numbers, Time, transform positions, timer queries) run through the
// FFI in compiled loops; they read what the host holds, and a failure there (a destroyed
// object, a wrong object, an argument that is no number) still raises the usual error.
TEST_F(ClassBindingTest, HotMembersReadTheHostInCompiledLoopsAndFailAsUsual) {
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  // Two steps, of which the first adds no time: Time.time is 0.25 and frameCount is 2.
  world.Step(*clock, 0.25);
  world.Step(*clock, 0.25);
  engine::GameObject* go = world.CreateGameObject("Mover");
  go->transform()->set_localPosition({1, 2, 3});
  SetGlobal("t", engine::Value(static_cast<engine::Object*>(go->transform())));
  SetGlobal("p", probe_value);
  probe->bias = 1.5;
  probe->where = {4, 5, 6};
  // 500 rounds give the JIT time to compile the loop, and dividing by 500 brings the sum back to
  // the value of one round.
  const char* loop =
      "local acc = 0 for i = 1, 500 do acc = acc + Engine.Time.time + t.position.y + p.bias + p.where.z "
      "+ Engine.Time.frameCount end return acc / 500";
  EXPECT_EQ(RunLua(*state, loop), "11.75");  // 0.25 s (the first frame has none) + 2 + 1.5 + 6 + 2 frames
  // Moves y from 2 to 10 from the host side, so the average must rise by 8; a value cached by the
  // compiled loop would still give 11.75.
  go->transform()->set_localPosition({0, 10, 0});
  EXPECT_EQ(RunLua(*state, loop), "19.75");
  EXPECT_EQ(RunLua(*state,
                   "local v for i = 1, 300 do v = t.position end "
                   "return tostring(getmetatable(v) == getmetatable(Engine.Vector3.zero)) .. v.y"),
            "true10");

  const char* calls = "local acc = 0 for i = 1, 300 do acc = acc + p:Add(i, 1) end return acc";
  // 1 to 300 sum to 45150, the ones add 300 and the bias of 1.5 adds 450, together 45900.
  EXPECT_EQ(RunLua(*state, calls), std::to_string(300 * 301 / 2 + 300 + 450));
  // From here on the global t refers to a destroyed transform, which the first two scripts below
  // use.
  world.Destroy(go);
  world.Step(*clock, 0.25);
  // The last script passes good numbers for 299 rounds and a table in round 300, so the failure
  // comes after the loop has had time to be compiled.
  for (const char* bad : {"for i = 1, 300 do local y = t.position.y end",
                          "for i = 1, 300 do local x = Kelmora.Probe.Add(t, 1, 2) end",
                          "for i = 1, 300 do local x = p:Add(i, i > 299 and {} or 1) end"}) {
    try {
      RunLua(*state, bad);
      ADD_FAILURE() << bad << " did not fail";
    } catch (const bind::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("test:1"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ClassBindingTest, EngineClassesLiveUnderEngine) {
  EXPECT_EQ(RunLua(*state, "return type(Engine.GameObject) .. type(Engine.Transform) .. type(Engine.Time)"),
            "tabletabletable");
  // This test creates no world, and deltaTime then reads 0 instead of raising an error.
  EXPECT_EQ(RunLua(*state, "Engine.Debug.Log('from a script') return Engine.Time.deltaTime"), "0");
  EXPECT_TRUE(log->Contains("from a script", engine::LogLevel::Info));
}

}  // namespace
