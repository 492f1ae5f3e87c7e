// What a script pays for the binding: calls of bound host members with each kind of argument
// (numbers, a string, a boolean, an object, a Vector3) and an instance method, each against the
// same Lua loop calling a hand-written lua_CFunction that does the same work; property reads
// against a hand-written getter; the hot number-only members (time, transform position, image
// colour, timer queries) against a plain Lua function call; value types against plain tables.
#define KELMORA_COUNT_ALLOCATIONS
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bind/convert.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "host/timer.h"
#include "lua_bench_util.h"

namespace {

// Each case pairs a Lua chunk that loops n times with a function that pushes its extra argument;
// RunCase compiles the chunk once and passes it to RunLoop, which reports time and heap
// allocations. Subject chunks go through the reflected binding to BenchBind or to engine objects,
// while the baselines use the Hand functions, a plain Lua closure or plain tables. All cases share
// the Fixture returned by F(), which owns the world, the Lua state and the objects the chunks
// touch. It has to exist before a chunk runs, because its constructor installs the Hand table and
// the metatable for hand-made objects.
class BenchBind : public engine::Object {
  ENGINE_OBJECT(BenchBind, engine::Object)

 public:
  static double Mix(double a, double b) { return a * 0.5 + b; }
  static double Length(std::string_view s) { return static_cast<double>(s.size()); }
  // Same result as Length, but a std::string parameter needs a real string object for the call,
  // where a view can point at Lua's own bytes.
  static double LengthCopy(const std::string& s) { return static_cast<double>(s.size()); }
  static bool Flip(bool b) { return !b; }
  static double Tag(BenchBind* o) { return o ? o->factor : 0; }
  static double Sum(engine::Vector3 v) { return v.x + v.y + v.z; }
  double Scale(double a, double b) { return (a + b) * factor; }
  double factor = 2;
  bool enabled = true;
  // The names given here are the ones the Lua chunks spell out, such as M.Mix or o.enabled, so a
  // rename has to be made in both places.
  static void Reflect(engine::ClassBuilder<BenchBind>& c) {
    c.StaticMethod("Mix", &BenchBind::Mix);
    c.StaticMethod("Length", &BenchBind::Length);
    c.StaticMethod("LengthCopy", &BenchBind::LengthCopy);
    c.StaticMethod("Flip", &BenchBind::Flip);
    c.StaticMethod("Tag", &BenchBind::Tag);
    c.StaticMethod("Sum", &BenchBind::Sum);
    c.Method("Scale", &BenchBind::Scale);
    c.Field("factor", &BenchBind::factor);
    c.Field("enabled", &BenchBind::enabled);
  }
};
// The chunks find the class under this dotted name, as Kelmora.BenchBind.
ENGINE_DEFINE_TYPE(BenchBind, "Kelmora.BenchBind")

// The hand-written side: what a binding written by hand for each member would do.
struct HandObject {
  // Not owned: Fixture::obj keeps the target alive for as long as the userdata is used.
  BenchBind* obj;
};
// Registry key of the metatable. luaL_checkudata raises a Lua error for a userdata that does not
// carry it, which makes the cast in the functions below valid.
constexpr const char* kHandMeta = "HandBenchBind";

int HandMix(lua_State* L) {
  lua_pushnumber(L, BenchBind::Mix(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}
// The view covers the bytes Lua holds, with no copy made. It stays valid during the call because
// the string remains on the stack as argument 1.
int HandLength(lua_State* L) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  lua_pushnumber(L, BenchBind::Length(std::string_view(s, len)));
  return 1;
}
int HandFlip(lua_State* L) {
  lua_pushboolean(L, BenchBind::Flip(lua_toboolean(L, 1) != 0));
  return 1;
}
int HandTag(lua_State* L) {
  auto* h = static_cast<HandObject*>(luaL_checkudata(L, 1, kHandMeta));
  lua_pushnumber(L, BenchBind::Tag(h->obj));
  return 1;
}
int HandSum(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_getfield(L, 1, "x");
  lua_getfield(L, 1, "y");
  lua_getfield(L, 1, "z");
  // After three pushes z is on top at -1, y at -2 and x at -3. The numbers are read before the
  // pop, so a table with 1, 2, 3 gives a sum of 6.
  engine::Vector3 v{static_cast<float>(lua_tonumber(L, -3)), static_cast<float>(lua_tonumber(L, -2)),
                    static_cast<float>(lua_tonumber(L, -1))};
  lua_pop(L, 3);
  lua_pushnumber(L, BenchBind::Sum(v));
  return 1;
}
// Called as o:Scale(a, b), so the object is argument 1 and the numbers are arguments 2 and 3.
int HandScale(lua_State* L) {
  auto* h = static_cast<HandObject*>(luaL_checkudata(L, 1, kHandMeta));
  lua_pushnumber(L, h->obj->Scale(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
  return 1;
}
int HandEnabled(lua_State* L) {
  auto* h = static_cast<HandObject*>(luaL_checkudata(L, 1, kHandMeta));
  lua_pushboolean(L, h->obj->enabled);
  return 1;
}
// Looks up the current world on each call, so a world must exist; the Fixture's serves here.
int HandDeltaTime(lua_State* L) {
  lua_pushnumber(L, engine::World::Current()->time().deltaTime);
  return 1;
}

// Declaration order matters: world is built from clock, and since members are destroyed in
// reverse, the Lua state goes away before the world does.
struct Fixture {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  std::unique_ptr<bind::LuaState> state;
  std::shared_ptr<BenchBind> obj = std::make_shared<BenchBind>();
  engine::Transform* transform = nullptr;
  engine::Image* image = nullptr;
  std::shared_ptr<Kelmora::Timer> timer;

  Fixture() {
    BenchBind::StaticType();
    // Console logging is silenced only while the Lua state is being built, then switched back on.
    engine::Log::SetConsoleEnabled(false);
    state = std::make_unique<bind::LuaState>();
    engine::Log::SetConsoleEnabled(true);
    world.Step(*clock, 1.0 / 30);
    transform = world.CreateGameObject("mover")->transform();
    transform->set_localPosition({1, 2, 3});
    image = world.CreateGameObject("image")->AddComponent<engine::Image>();
    timer = Kelmora::Timer::Register(1e9, nullptr);
    // The world is not stepped again after this, so deltaTime and the timer's surroundings stay
    // the same for all the measured loops. The timer's length of 1e9 is far beyond this one step
    // of 1/30.
    world.Step(*clock, 1.0 / 30);

    lua_State* L = state->L();
    const luaL_Reg hand[] = {{"Mix", HandMix},  {"Length", HandLength}, {"Flip", HandFlip},
                             {"Tag", HandTag},  {"Sum", HandSum},       {"GetDelta", HandDeltaTime},
                             {nullptr, nullptr}};
    lua_newtable(L);
    // The entry with a null name ends the loop, so it must stay last in the array.
    for (const luaL_Reg* r = hand; r->name; ++r) {
      lua_pushcfunction(L, r->func);
      lua_setfield(L, -2, r->name);
    }
    lua_setglobal(L, "Hand");
    luaL_newmetatable(L, kHandMeta);
    lua_newtable(L);
    lua_pushcfunction(L, HandScale);
    lua_setfield(L, -2, "Scale");
    lua_pushcfunction(L, HandEnabled);
    lua_setfield(L, -2, "GetEnabled");
    // The method table becomes the metatable's __index, which lets o:Scale and o:GetEnabled
    // resolve on a userdata. Setting the field pops that table, leaving just the metatable for the
    // final pop.
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
  }
  int PushBound(lua_State* L) {
    bind::PushValue(L, engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(obj.get()), obj}));
    return 1;
  }
  // Allocates a userdata that holds only the pointer, then attaches the metatable made in the
  // constructor. There is no __gc entry, so collecting it leaves the object alone.
  int PushHand(lua_State* L) {
    static_cast<HandObject*>(lua_newuserdata(L, sizeof(HandObject)))->obj = obj.get();
    luaL_getmetatable(L, kHandMeta);
    lua_setmetatable(L, -2);
    return 1;
  }
  int PushValue(lua_State* L, engine::Value v) {
    bind::PushValue(L, v);
    return 1;
  }
};

// Built on the first call and kept until the process ends. RunCase makes that call before the
// timed loop starts, so the set-up cost is not measured.
Fixture& F() {
  static Fixture f;
  return f;
}

// Loop passes per benchmark iteration. Entering the chunk and pushing its arguments happens once
// per 200,000 passes, so that cost all but vanishes from the figure per call.
constexpr int kCalls = 200000;

// One benchmark per side of a group; the chunk gets (n, object) and returns a number.
struct Case {
  const char* code;
  // Returns how many values it pushed, which LuaLoop::Run adds to the argument count of lua_pcall;
  // a wrong number would shift the chunk's arguments.
  int (*push)(lua_State*);
};

int NoArgs(lua_State*) { return 0; }
int BoundObject(lua_State* L) { return F().PushBound(L); }
int HandObj(lua_State* L) { return F().PushHand(L); }
int TransformArg(lua_State* L) {
  return F().PushValue(L, engine::Value(static_cast<engine::Object*>(F().transform)));
}
int ImageArg(lua_State* L) {
  return F().PushValue(L, engine::Value(static_cast<engine::Object*>(F().image)));
}
// The timer is held by a shared_ptr, so the pushed reference carries both a handle and a share of
// ownership, unlike the transform and image, which go over as bare pointers.
int TimerArg(lua_State* L) {
  return F().PushValue(
      L, engine::Value(engine::ObjectRef{engine::Handle<engine::Object>(F().timer.get()), F().timer}));
}

void RunCase(benchmark::State& s, const Case& c) {
  // Keyed by the address of the chunk's text, not its content, so cases naming the same constant
  // share one compiled loop. The text must therefore have static storage, as the constants below
  // do.
  static std::map<const char*, std::unique_ptr<benchutil::LuaLoop>> loops;
  auto& loop = loops[c.code];
  if (!loop) loop = std::make_unique<benchutil::LuaLoop>(*F().state, c.code);
  benchutil::RunLoop(s, *loop, kCalls, c.push);
}

// Numbers.
constexpr const char* kNumberBound =
    "local n = ... local M = Kelmora.BenchBind local acc = 0 "
    "for i = 1, n do acc = M.Mix(i, acc) * 0.5 end return acc";
// Feeding acc back makes each call depend on the one before, and halving it keeps it small: pass 1
// gives 0.25, and pass 2 gives (1 + 0.25) * 0.5 = 0.625.
constexpr const char* kNumberHand =
    "local n = ... local M = Hand local acc = 0 "
    "for i = 1, n do acc = M.Mix(i, acc) * 0.5 end return acc";
// A 23-byte string: longer than a std::string keeps inline.
constexpr const char* kStringBound =
    "local n = ... local M = Kelmora.BenchBind local acc = 0 local s = 'ui/windows/SampleWindow' "
    "for i = 1, n do acc = acc + M.Length(s) end return acc";
constexpr const char* kStringCopyBound =
    "local n = ... local M = Kelmora.BenchBind local acc = 0 local s = 'ui/windows/SampleWindow' "
    "for i = 1, n do acc = acc + M.LengthCopy(s) end return acc";
constexpr const char* kStringHand =
    "local n = ... local M = Hand local acc = 0 local s = 'ui/windows/SampleWindow' "
    "for i = 1, n do acc = acc + M.Length(s) end return acc";
// b flips on each pass, so acc grows on every second one: 4 passes return 2.
constexpr const char* kBoolBound =
    "local n = ... local M = Kelmora.BenchBind local b, acc = true, 0 "
    "for i = 1, n do b = M.Flip(b) if b then acc = acc + 1 end end return acc";
constexpr const char* kBoolHand =
    "local n = ... local M = Hand local b, acc = true, 0 "
    "for i = 1, n do b = M.Flip(b) if b then acc = acc + 1 end end return acc";
constexpr const char* kObjectBound =
    "local n, o = ... local M = Kelmora.BenchBind local acc = 0 "
    "for i = 1, n do acc = acc + M.Tag(o) end return acc";
constexpr const char* kObjectHand =
    "local n, o = ... local M = Hand local acc = 0 "
    "for i = 1, n do acc = acc + M.Tag(o) end return acc";
// The bound side passes an Engine.Vector3; the hand-written side a plain {x, y, z} table.
constexpr const char* kVectorBound =
    "local n = ... local M = Kelmora.BenchBind local v = Engine.Vector3(1, 2, 3) local acc = 0 "
    "for i = 1, n do acc = acc + M.Sum(v) end return acc";
constexpr const char* kVectorHand =
    "local n = ... local M = Hand local v = {x = 1, y = 2, z = 3} local acc = 0 "
    "for i = 1, n do acc = acc + M.Sum(v) end return acc";
// Both sides run this same chunk, and only the pushed object decides which binding answers
// o:Scale. With factor 2 each pass halves i + acc: 0.5, then 1.25.
constexpr const char* kMethod =
    "local n, o = ... local acc = 0 for i = 1, n do acc = o:Scale(i, acc) * 0.25 end return acc";
constexpr const char* kPropertyBound =
    "local n, o = ... local acc = 0 for i = 1, n do if o.enabled then acc = acc + 1 end end return acc";
// The hand-made object's __index is a plain table of functions, so the flag is fetched by a method
// call where the bound side reads a field.
constexpr const char* kPropertyHand =
    "local n, o = ... local acc = 0 for i = 1, n do if o:GetEnabled() then acc = acc + 1 end end return acc";
constexpr const char* kTimeBound =
    "local n = ... local T = Engine.Time local acc = 0 for i = 1, n do acc = acc + T.deltaTime end return "
    "acc";
constexpr const char* kTimeHand =
    "local n = ... local T = Hand local acc = 0 for i = 1, n do acc = acc + T.GetDelta() end return acc";
// The plain Lua function call the hot members are measured against.
constexpr const char* kPlainLua =
    "local n = ... local st = {v = 1 / 30} local function get() return st.v end local acc = 0 "
    "for i = 1, n do acc = acc + get() end return acc";
// position is read again on each pass, so the figure covers fetching the vector as well as its x.
constexpr const char* kPosition =
    "local n, t = ... local acc = 0 for i = 1, n do acc = acc + t.position.x end return acc";
constexpr const char* kColor =
    "local n, img = ... local acc = 0 for i = 1, n do acc = acc + img.color.a end return acc";
constexpr const char* kTimerQuery =
    "local n, tm = ... local acc = 0 for i = 1, n do acc = acc + tm:GetTimeElapsed() end return acc";
// Value types against plain tables.
constexpr const char* kFieldBound =
    "local n = ... local v = Engine.Vector3(1, 2, 3) local acc = 0 for i = 1, n do acc = acc + v.x end "
    "return acc";
constexpr const char* kFieldPlain =
    "local n = ... local v = {x = 1, y = 2, z = 3} local acc = 0 for i = 1, n do acc = acc + v.x end return "
    "acc";
// Each addition yields a new value that replaces a, so z climbs by 1 per pass from 3: 4 passes
// return 7.
constexpr const char* kAddBound =
    "local n = ... local V = Engine.Vector3 local a, b = V(1, 2, 3), V(0, 0, 1) "
    "for i = 1, n do a = a + b end return a.z";
// Builds a fresh table with a metatable on each pass, to match the new vector the bound side
// produces.
constexpr const char* kAddPlain =
    "local n = ... local mt = {} local function add(a, b) "
    "return setmetatable({x = a.x + b.x, y = a.y + b.y, z = a.z + b.z}, mt) end "
    "local a, b = setmetatable({x = 1, y = 2, z = 3}, mt), {x = 0, y = 0, z = 1} "
    "for i = 1, n do a = add(a, b) end return a.z";

// Defines the benchmark function and registers it under the same name. The semicolon after each
// use completes the BENCHMARK statement.
#define KELMORA_CASE(name, code, push)                         \
  void name(benchmark::State& s) { RunCase(s, {code, push}); } \
  BENCHMARK(name)

KELMORA_CASE(BindNumber_Subject, kNumberBound, NoArgs);
KELMORA_CASE(BindNumber_Baseline, kNumberHand, NoArgs);
KELMORA_CASE(BindString_Subject, kStringBound, NoArgs);
KELMORA_CASE(BindString_Baseline, kStringHand, NoArgs);
KELMORA_CASE(BindStringCopy_Subject, kStringCopyBound, NoArgs);
// Uses the same baseline chunk as BindString, so the two subjects differ only in taking a view or
// a std::string.
KELMORA_CASE(BindStringCopy_Baseline, kStringHand, NoArgs);
KELMORA_CASE(BindBool_Subject, kBoolBound, NoArgs);
KELMORA_CASE(BindBool_Baseline, kBoolHand, NoArgs);
KELMORA_CASE(BindObject_Subject, kObjectBound, BoundObject);
KELMORA_CASE(BindObject_Baseline, kObjectHand, HandObj);
KELMORA_CASE(BindVector3_Subject, kVectorBound, NoArgs);
KELMORA_CASE(BindVector3_Baseline, kVectorHand, NoArgs);
KELMORA_CASE(BindMethod_Subject, kMethod, BoundObject);
KELMORA_CASE(BindMethod_Baseline, kMethod, HandObj);
KELMORA_CASE(Property_Subject, kPropertyBound, BoundObject);
KELMORA_CASE(Property_Baseline, kPropertyHand, HandObj);
KELMORA_CASE(TimeProperty_Subject, kTimeBound, NoArgs);
KELMORA_CASE(TimeProperty_Baseline, kTimeHand, NoArgs);
// The same subject chunk as TimeProperty, this time set against a plain Lua call in place of a C
// function.
KELMORA_CASE(HotTime_Subject, kTimeBound, NoArgs);
KELMORA_CASE(HotTime_Baseline, kPlainLua, NoArgs);
KELMORA_CASE(HotPosition_Subject, kPosition, TransformArg);
KELMORA_CASE(HotPosition_Baseline, kPlainLua, NoArgs);
KELMORA_CASE(HotColor_Subject, kColor, ImageArg);
KELMORA_CASE(HotColor_Baseline, kPlainLua, NoArgs);
KELMORA_CASE(HotTimer_Subject, kTimerQuery, TimerArg);
KELMORA_CASE(HotTimer_Baseline, kPlainLua, NoArgs);
KELMORA_CASE(VectorField_Subject, kFieldBound, NoArgs);
KELMORA_CASE(VectorField_Baseline, kFieldPlain, NoArgs);
KELMORA_CASE(VectorAdd_Subject, kAddBound, NoArgs);
KELMORA_CASE(VectorAdd_Baseline, kAddPlain, NoArgs);

}  // namespace

BENCHMARK_MAIN();
