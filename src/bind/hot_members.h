#pragma once
// Hot members: getters and methods of numbers, booleans, texts and objects that cannot call back
// into scripts (the registry says which may: ClassBuilder::CallsScripts). Their Lua functions call
// the host through the FFI, so a loop that uses them compiles into one trace instead of stopping
// at a C function. The host side runs without the Lua API and lets no exception out: a failure
// it cannot answer (a destroyed object, an argument of another kind) sends the wrapper to the
// member's ordinary function, which gives the usual result or error; an error of the member
// itself is raised as the ordinary function raises it, without running the member again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bind/lua.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace bind {

// What a hot member wrote into io[0..3], returned by its HotRun.
enum HotCode : int {
  kHotSlow = engine::kNotNumbers,  // the ordinary function must run (nothing was done)
  kHotNumber = engine::kNumberResult,
  kHotBool = engine::kBoolResult,
  kHotVec2 = engine::kVec2Result,
  kHotVec3 = engine::kVec3Result,
  kHotColour = engine::kColourResult,
  kHotQuat = engine::kQuatResult,
  kHotObject,  // io[0]: the object's proxy cache key; a miss takes the kept result (a call)
  kHotNil,
  kHotTake,   // the result waits in HotTake
  kHotRaise,  // the member failed: its message waits for the wrapper to raise
};

// `self` is the payload of the proxy userdata (null for a static member); io[0..3] hold the
// number and boolean arguments in order and receive the result; s0/s1 are the text arguments.
using HotRun = int (*)(const void* member, void* self, double* io, const char* s0, size_t n0, const char* s1,
                       size_t n1);

// Replaces the function on top of the stack (the member's ordinary one) with its hot wrapper.
// `kinds` has one letter per argument: 'N' number, 'B' boolean, 'T' text (at most four, two
// texts); `metatable` is the stack index of the instance metatable `self` must carry, 0 for a
// static member; `cache` the stack index of the proxy cache. A getter (`getter`) runs its
// ordinary function again on a cache miss. Without the FFI the ordinary function stays.
void WrapHot(lua_State* L, HotRun fn, const void* member, std::string_view kinds, bool getter, int metatable,
             int cache);

// For a getter declared Stable() whose result is an object: like WrapHot, and the wrapper
// remembers the result per object until the reference change count moves or the object or the
// result reads null (each proxy's object slot pointer sits at `slot_offset` in its payload).
void WrapRemembered(lua_State* L, HotRun fn, const void* member, int metatable, int cache,
                    size_t slot_offset);

// The proxy cache's key of an object: its instance id, never reused and exact as a Lua number
// (an address may not be: tagged pointers use the top byte).
inline double ProxyCacheKey(const engine::Object& o) { return static_cast<double>(o.GetInstanceID()); }

// For HotRun bodies: the codes of a result kept for the wrapper to push, and of a failure.
int HotKeep(engine::Value result);
int HotFail(const char* message);

// While a hot member runs, nothing may enter the Lua state: a call into scripts throws this
// (not a std::exception), and the member's ordinary function runs instead.
struct ScriptsRefused {};
class HotScope {
 public:
  HotScope() { ++depth_; }
  ~HotScope() { --depth_; }
  HotScope(const HotScope&) = delete;
  HotScope& operator=(const HotScope&) = delete;
  static bool active() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;  // main thread only, like the Lua state
};

}  // namespace bind
