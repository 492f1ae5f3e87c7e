/*
 * Creates the Lua state, equips it with the host's print, module searcher, native modules and
 * classes, and runs scripts in it. The constructor stores the LuaState's own address in the
 * registry, and callbacks such as Searcher get back to it through From. Calls made through Call
 * run under the Traceback handler and turn a failure into a ScriptError. Values the host keeps
 * become registry references in PopRef, and their slots are freed only when ReleaseDropped runs.
 */
#include "bind/state.h"

#include "bind/classes.h"
#include "bind/engine_api.h"
#include "bind/errors.h"
#include "bind/frame_waits.h"
#include "bind/hot_members.h"
#include "bind/native_modules.h"
#include "bind/runtime_source.h"
#include "bind/value_types.h"
#include "engine/core/component.h"
#include "engine/core/log.h"

namespace bind {

namespace {

char kStateKey;  // its address keys the owning LuaState in the registry

// Message handler of every host call: the message followed by the Lua traceback.
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  // Null for an error object that is neither a string nor a number, such as a table. Its
  // __tostring is tried first, then its type is named.
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 starts the trace at the function that raised the error, leaving out this handler.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

// print(...) -> the host log at information level, arguments separated by tabs.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  // Stays at index n + 1 for the whole loop, above the arguments; the pieces to join pile up over
  // it. Three arguments make 5 pieces: three texts and two tabs.
  lua_getglobal(L, "tostring");
  int pieces = 0;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) {
      lua_pushliteral(L, "\t");
      ++pieces;
    }
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    ++pieces;
  }
  if (pieces == 0)
    lua_pushliteral(L, "");
  else
    lua_concat(L, pieces);
  size_t len = 0;
  const char* line = lua_tolstring(L, -1, &len);
  return Protect(L, [&](lua_State*) {
    engine::Log::Info(std::string_view(line, len));
    return 0;
  });
}

// package.loaders entry: our loader replaces the file searchers, so package.path and
// package.cpath are never consulted.
int Searcher(lua_State* L) {
  return Protect(L, [](lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    LuaState* state = LuaState::From(L);
    auto source = state->loader().FindModule(name);
    if (!source) {
      // By the protocol of `require`, a returned string means "not found" and is added to its
      // error message, while a returned function is the loader to run.
      lua_pushstring(L, state->loader().DescribeMiss(name).c_str());
      return 1;
    }
    if (luaL_loadbuffer(L, source->text.data(), source->text.size(), source->chunk_name.c_str()) != 0)
      throw ScriptError("error loading module '" + name + "' from '" + source->chunk_name.substr(1) +
                        "':\n\t" + lua_tostring(L, -1));
    return 1;
  });
}

// Walks a dotted global path; pushes the value or nil.
int WalkPath(lua_State* L) {
  size_t len = 0;
  const char* path = luaL_checklstring(L, 1, &len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const char* start = path;
  const char* end = path + len;
  // `start` may equal `end`: after a trailing dot, as in "a.", one more lookup is made with an
  // empty key.
  while (start <= end) {
    const char* dot = static_cast<const char*>(memchr(start, '.', static_cast<size_t>(end - start)));
    const char* stop = dot ? dot : end;
    // Checked before each lookup, so a missing table in the middle of the path gives nil instead
    // of an indexing error.
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, start, static_cast<size_t>(stop - start));
    lua_gettable(L, -2);
    // Removes the parent, leaving one value on top as the start of the next step.
    lua_remove(L, -2);
    if (!dot) break;
    start = dot + 1;
  }
  return 1;
}

// Slot 1, the package.preload searcher, stays, and ours takes slot 2. The rest are cleared from
// the end downwards, so the list never has a hole.
void InstallSearcher(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_pushcfunction(L, Searcher);
  lua_rawseti(L, -2, 2);
  for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pop(L, 1);
}

}  // namespace

LuaState::LuaState() : core_(std::make_shared<StateCore>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw std::runtime_error("Failed to create the Lua state: out of memory");
  core_->L = L;
  core_->owner = this;
  luaL_openlibs(L);
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  // Stored before the modules and classes are opened, so From already works for whatever they
  // call.
  lua_pushlightuserdata(L, &kStateKey);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);

  OpenNativeModules(L);
  lua_settop(L, 0);

  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  lua_pushcfunction(L, Traceback);
  // luaL_ref pops the handler and returns its slot, which BeginCall and Call fetch for each call.
  // It bypasses PopRef, so live_refs does not count it.
  traceback_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  InstallSearcher(L);

  RegisterBindTypes();
  OpenValueTypes(L);
  classes_ = std::make_unique<ClassBinder>(L);
  classes_->BindAll(L);
  OpenFrameWaits(L);
  loader_.AddBuiltin(kRuntimeModule, RuntimeSource());
  lua_settop(L, 0);
}

// The core is marked closed and its pointers cleared before lua_close, because closing runs
// finalizers. A reference they use or drop then finds no state and does nothing. The loader and
// class binder still exist at that point, as members are destroyed after this body.
LuaState::~LuaState() {
  core_->closed = true;
  lua_State* L = core_->L;
  core_->L = nullptr;
  core_->owner = nullptr;
  lua_close(L);
}

LuaState* LuaState::From(lua_State* L) {
  lua_pushlightuserdata(L, &kStateKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

NestedCall::NestedCall(StateCore& core) : core_(core) {
  // A hot member runs inside compiled script code, where the Lua state cannot be entered.
  if (HotScope::active()) [[unlikely]]
    throw ScriptsRefused{};
  // With 64 calls running the next one throws. The count rises only after the checks, since a
  // constructor that throws gets no matching destructor call.
  if (core_.nested_calls >= kMaxNestedCalls) [[unlikely]]
    throw NestedCallError("too many nested calls from the host into scripts (more than " +
                          std::to_string(kMaxNestedCalls) + ")");
  ++core_.nested_calls;
}

void LuaState::Call(int nargs, int nresults) {
  lua_State* L = this->L();
  NestedCall nested(*core_);
  // The function's own index: with 2 arguments and a top of 5 it is 3. Inserting the handler there
  // moves the function to 4, and removing it afterwards brings the results, or the error message,
  // down to 3.
  int base = lua_gettop(L) - nargs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, traceback_ref_);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, nresults, base);
  lua_remove(L, base);
  if (status != 0) {
    // Copied before the stack is cut, because the text belongs to the Lua string being popped.
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error without a message)";
    lua_settop(L, base - 1);
    throw ScriptError(message);
  }
}

void LuaState::ThrowStackFull() { throw ScriptError("stack overflow (too many arguments)"); }

void LuaState::ThrowCallError(int handler) {
  lua_State* L = this->L();
  std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error without a message)";
  lua_settop(L, handler - 1);
  throw ScriptError(message);
}

void LuaState::RunChunk(const ScriptSource& source, int nresults) {
  lua_State* L = this->L();
  // A syntax error is reported here without a traceback, since nothing has run yet.
  if (luaL_loadbuffer(L, source.text.data(), source.text.size(), source.chunk_name.c_str()) != 0) {
    std::string message = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw ScriptError(message);
  }
  Call(0, nresults);
}

void LuaState::Start() { DoFile(std::string(kRuntimeModule) + ".lua"); }

void LuaState::DoFile(const std::string& filename) {
  auto source = loader_.FindFile(filename);
  if (!source)
    throw LoaderError("Failed to run '" + filename + "': not found" + loader_.DescribeMiss(filename));
  RunChunk(*source, 0);
}

void LuaState::Require(const std::string& module) {
  lua_State* L = this->L();
  lua_getglobal(L, "require");
  lua_pushstring(L, module.c_str());
  Call(1, 0);
}

bool LuaState::PushPath(const std::string& path) {
  lua_State* L = this->L();
  // The walk runs as a protected call because a lookup may trigger an __index metamethod that
  // raises an error.
  lua_pushcfunction(L, WalkPath);
  lua_pushlstring(L, path.data(), path.size());
  try {
    Call(1, 1);
  } catch (const ScriptError& e) {
    LogScriptError(e);
    lua_pushnil(L);
  }
  return !lua_isnil(L, -1);
}

std::shared_ptr<LuaFunction> LuaState::GetFunction(const std::string& path) {
  // The result can be ignored: nil fails the type check below like any other value that is not a
  // function.
  PushPath(path);
  if (!lua_isfunction(L(), -1)) {
    lua_pop(L(), 1);
    engine::Log::WarningF("Lua function {} not exists", path);
    return nullptr;
  }
  return PopFunctionRef();
}

std::shared_ptr<LuaTable> LuaState::GetTable(const std::string& path) {
  PushPath(path);
  if (!lua_istable(L(), -1)) {
    lua_pop(L(), 1);
    return nullptr;
  }
  return PopTableRef();
}

std::shared_ptr<LuaTable> LuaState::NewTable() {
  lua_newtable(L());
  return PopTableRef();
}

int LuaState::PopRef(lua_State* from) {
  // All threads share one registry, so a value popped from a coroutine can be read from the main
  // thread. A nil takes no slot: luaL_ref returns LUA_REFNIL, which luaL_unref later ignores, so
  // the count still balances.
  int ref = luaL_ref(from ? from : L(), LUA_REGISTRYINDEX);
  ++core_->live_refs;
  return ref;
}

std::shared_ptr<LuaFunction> LuaState::PopFunctionRef(lua_State* from) {
  return std::make_shared<LuaFunction>(core_, PopRef(from));
}
std::shared_ptr<LuaTable> LuaState::PopTableRef(lua_State* from) {
  return std::make_shared<LuaTable>(core_, PopRef(from));
}
std::unique_ptr<LuaRef> LuaState::PopValueRef(lua_State* from) {
  return std::make_unique<LuaRef>(core_, PopRef(from));
}

void LuaState::ReleaseDropped() {
  // Works on the batch taken at the start; references dropped during the loop wait for the next
  // call. Each slot must be freed only once, as Lua hands freed slots out again, and LuaRef cannot
  // be copied for that reason.
  for (int ref : core_->TakeDropped()) {
    luaL_unref(L(), LUA_REGISTRYINDEX, ref);
    --core_->live_refs;
  }
}

// Values whose references were dropped but not yet released still count as reachable, so
// ReleaseDropped has to run first for them to be collected.
void LuaState::Collect() { lua_gc(L(), LUA_GCCOLLECT, 0); }

void LuaState::SetTaskOwner(engine::Component* owner) {
  task_owner_ = engine::Handle<engine::Component>(owner);
}

}  // namespace bind
