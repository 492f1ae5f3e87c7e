#include "bind/hot_members.h"

#include <cstring>
#include <string>
#include <utility>

#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/value_types.h"
#include "engine/core/reference_changes.h"

namespace bind {

namespace {

char kHotBaseKey;    // its address keys the shared helpers in the registry
char kHotShapesKey;  // and the compiled wrapper makers, by shape

// What a failed or kept result leaves for the wrapper (main thread only, like the Lua state).
char g_hot_message[1024];
engine::Value g_hot_kept;

// Raises the kept message as Protect does (where, then message); tail-called by the wrapper, so
// "where" is the script's line.
int HotRaiseKept(lua_State* L) {
  luaL_where(L, 1);
  lua_pushstring(L, g_hot_message);
  lua_concat(L, 2);
  return lua_error(L);
}

int HotPushKept(lua_State* L) {
  engine::Value v = std::exchange(g_hot_kept, engine::Value());
  return Protect(L, [&v](lua_State* L) {
    PushValue(L, v);
    return 1;
  });
}

// Gets (V2, V3, Color, Quaternion) raw constructors and the keep/raise functions; returns
// prepare(fn, member) -> run, member, io and finish(code, io) for the rarer result kinds.
constexpr const char* kBase = R"lua(
local V2, V3, C, Q, kept, raise = ...
local ffi = require("ffi")
ffi.cdef[[
typedef int (*kelmora_hot_run)(const void*, void*, double*, const char*, size_t, const char*, size_t);
]]
local cast, new = ffi.cast, ffi.new
local function prepare(fn, member)
  return cast("kelmora_hot_run", fn), cast("const void*", member), new("double[4]")
end
local function finish(k, io)
  if k == 4 then return V3(io[0], io[1], io[2]) end
  if k == 3 then return V2(io[0], io[1]) end
  if k == 5 then return C(io[0], io[1], io[2], io[3]) end
  if k == 6 then return Q(io[0], io[1], io[2], io[3]) end
  if k == 9 then return kept() end
  return raise()
end
return prepare, finish, kept
)lua";

// Pushes the base table {prepare, finish, kept}, or nothing and false without the FFI.
bool PushBase(lua_State* L) {
  lua_pushlightuserdata(L, &kHotBaseKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 3, 0);
    if (luaL_loadbuffer(L, kBase, std::strlen(kBase), "=hot members") == 0) {
      using D = engine::DirectKind;
      for (D kind : {D::Vec2, D::Vec3, D::Colour, D::Quat}) {
        // The raw constructor each value type's metatable keeps.
        PushValueTypeMetatable(L, kind);
        lua_getfield(L, -1, "__new");
        lua_remove(L, -2);
      }
      lua_pushcfunction(L, HotPushKept);
      lua_pushcfunction(L, HotRaiseKept);
      if (lua_pcall(L, 6, 3, 0) == 0) {
        for (int i = 3; i >= 1; --i) lua_rawseti(L, -1 - i, i);
      } else {
        lua_pop(L, 1);  // no FFI: the table stays empty
      }
    } else {
      lua_pop(L, 1);
    }
    lua_pushlightuserdata(L, &kHotBaseKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, -1, 1);
  bool ok = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!ok) lua_pop(L, 1);
  return ok;
}

// The source of the wrapper maker for one shape: the argument checks and the io writes are
// spelled out, so the trace holds nothing but them, the call and the result's decoding.
std::string ShapeSource(std::string_view kinds, bool is_static, bool getter) {
  std::string params, checks = is_static ? "true" : "getmetatable(self) == mt", writes,
                      texts[2] = {"nil, 0", "nil, 0"};
  int numbers = 0, text_count = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    std::string a = "a" + std::to_string(i + 1);
    params += (params.empty() ? "" : ", ") + a;
    switch (kinds[i]) {
      case 'N':
        checks += " and type(" + a + ") == \"number\"";
        writes += "io[" + std::to_string(numbers++) + "] = " + a + " ";
        break;
      case 'B':
        checks += " and type(" + a + ") == \"boolean\"";
        writes += "io[" + std::to_string(numbers++) + "] = " + a + " and 1 or 0 ";
        break;
      default:
        checks += " and type(" + a + ") == \"string\"";
        texts[text_count++] = a + ", #" + a;
        break;
    }
  }
  std::string self_params = is_static ? params : (params.empty() ? "self" : "self, " + params);
  return "local run, m, io, mt, slow, cache, finish, kept = ...\n"
         "local getmetatable, type = getmetatable, type\n"
         "return function(" +
         self_params + ")\n  if " + checks + " then\n    " + writes + "\n    local k = run(m, " +
         (is_static ? "nil" : "self") + ", io, " + texts[0] + ", " + texts[1] +
         ")\n"
         "    if k == 1 then return io[0] end\n"
         "    if k == 2 then return io[0] ~= 0 end\n"
         "    if k == 8 then return nil end\n"
         "    if k == 7 then\n      local p = cache[io[0]]\n      if p ~= nil then return p end\n" +
         (getter ? "" : "      return kept()\n") +
         "    elseif k ~= 0 then return finish(k, io) end\n  end\n  return slow(" + self_params + ")\nend\n";
}

// The source of a stable object getter's wrapper maker: the result is remembered per object
// while the reference change count stays and both the object and the result are alive (each
// proxy's slot read through `view`), so a loop of such reads holds only loads the compiler can
// lift out of it; anything else is the object getter's hot path.
std::string RememberSource(bool is_static, size_t slot_offset) {
  const std::string self_check = is_static ? "true" : "getmetatable(self) == mt";
  const std::string self_live = is_static ? "" : "live(self) and ";
  return "local run, m, io, mt, slow, cache, finish, count = ...\n"
         "local ffi = require(\"ffi\")\n"
         "local getmetatable, setmetatable, cast = getmetatable, setmetatable, ffi.cast\n"
         "local gen = cast(\"double*\", count)\n"
         "local view = ffi.typeof(\"struct { char pad[" +
         std::to_string(slot_offset) +
         "]; struct { void* ptr; }* slot; }*\")\n"
         "local function live(u) return cast(view, u).slot.ptr ~= nil end\n"
         "local weak = { __mode = \"kv\" }\n"
         "local memo, seen = setmetatable({}, weak), gen[0]\n"
         "return function(self)\n  if " +
         self_check +
         " then\n"
         "    if gen[0] ~= seen then memo, seen = setmetatable({}, weak), gen[0] end\n"
         "    local p = memo[self]\n    if p ~= nil and " +
         self_live +
         "live(p) then return p end\n"
         "    local k = run(m, " +
         (is_static ? "nil" : "self") +
         ", io, nil, 0, nil, 0)\n"
         "    if k == 8 then return nil end\n"
         "    if k == 7 then\n      p = cache[io[0]]\n"
         "      if p ~= nil then memo[self] = p return p end\n"
         "    elseif k ~= 0 then return finish(k, io) end\n  end\n  return slow(" +
         (is_static ? "" : "self") + ")\nend\n";
}

// Pushes the compiled maker of `source`, kept in the registry under `key`.
bool PushMaker(lua_State* L, const std::string& key, const std::string& source) {
  lua_pushlightuserdata(L, &kHotShapesKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &kHotShapesKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_getfield(L, -1, key.c_str());
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, source.data(), source.size(), "=hot members") != 0) {
      lua_pop(L, 2);
      return false;
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, key.c_str());
  }
  lua_remove(L, -2);
  return true;
}

// Replaces the ordinary function on top of the stack with what the maker pushed by `push_maker`
// makes of it; `extra` values pushed by `push_extra` follow the common arguments.
template <typename PushMakerFn, typename PushExtraFn>
void Wrap(lua_State* L, HotRun fn, const void* member, int metatable, int cache, PushMakerFn push_maker,
          PushExtraFn push_extra) {
  int slow = lua_gettop(L);
  if (metatable < 0) metatable = slow + metatable + 1;
  if (cache < 0) cache = slow + cache + 1;
  if (!PushBase(L)) return;
  int base = lua_gettop(L);
  if (!push_maker()) {
    lua_settop(L, slow);
    return;
  }
  lua_rawgeti(L, base, 1);  // prepare
  lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  lua_pushlightuserdata(L, const_cast<void*>(member));
  lua_call(L, 2, 3);  // run, m, io
  if (metatable)
    lua_pushvalue(L, metatable);
  else
    lua_pushnil(L);
  lua_pushvalue(L, slow);
  lua_pushvalue(L, cache);
  lua_rawgeti(L, base, 2);  // finish
  int extra = push_extra(base);
  lua_call(L, 7 + extra, 1);
  lua_replace(L, slow);
  lua_settop(L, slow);
}

}  // namespace

void WrapHot(lua_State* L, HotRun fn, const void* member, std::string_view kinds, bool getter, int metatable,
             int cache) {
  const bool is_static = metatable == 0;
  Wrap(
      L, fn, member, metatable, cache,
      [&] {
        std::string key = std::string(is_static ? "s" : "i") + (getter ? "g" : "c") + std::string(kinds);
        return PushMaker(L, key, ShapeSource(kinds, is_static, getter));
      },
      [L](int base) {
        lua_rawgeti(L, base, 3);  // kept
        return 1;
      });
}

void WrapRemembered(lua_State* L, HotRun fn, const void* member, int metatable, int cache,
                    size_t slot_offset) {
  const bool is_static = metatable == 0;
  Wrap(
      L, fn, member, metatable, cache,
      [&] {
        std::string key = std::string("r") + (is_static ? "s" : "i") + std::to_string(slot_offset);
        return PushMaker(L, key, RememberSource(is_static, slot_offset));
      },
      [L](int) {
        lua_pushlightuserdata(L, const_cast<double*>(engine::ReferenceChangesAddress()));
        return 1;
      });
}

int HotKeep(engine::Value result) {
  g_hot_kept = std::move(result);
  return kHotTake;
}

int HotFail(const char* message) {
  CopyMessage(g_hot_message, sizeof g_hot_message, message);
  return kHotRaise;
}

}  // namespace bind
