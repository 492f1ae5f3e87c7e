#pragma once
// The one Lua state of the process: LuaJIT with its standard libraries and the JIT on, the
// native modules, the script loader, the class binding and the host's references into it.
#include <memory>
#include <string>

#include "bind/errors.h"
#include "bind/loader.h"
#include "bind/refs.h"
#include "engine/core/component.h"

struct lua_State;

namespace bind {

class ClassBinder;

// How deep host-to-script calls may nest (a script calls the host, which calls a script, ...).
// Each level costs C stack in the host and in LuaJIT; the limit keeps the deepest chain well
// inside a small thread stack, also under the address sanitizer.
constexpr int kMaxNestedCalls = 64;

// Thrown, as a Lua error into the calling script, by a host-to-script call beyond the limit.
class NestedCallError : public ScriptError {
 public:
  using ScriptError::ScriptError;
};

// Counts one host-to-script call for as long as it lives; throws NestedCallError beyond the limit.
class NestedCall {
 public:
  explicit NestedCall(StateCore& core);
  ~NestedCall() { --core_.nested_calls; }
  NestedCall(const NestedCall&) = delete;
  NestedCall& operator=(const NestedCall&) = delete;

 private:
  StateCore& core_;
};

class LuaState {
 public:
  // Creates the state and makes the native modules and every registered class available.
  // No script runs here.
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  // The LuaState that owns `L` (any of its threads).
  static LuaState* From(lua_State* L);

  lua_State* L() const { return core_->L; }
  const std::shared_ptr<StateCore>& core() const { return core_; }
  ScriptLoader& loader() { return loader_; }
  ClassBinder& classes() { return *classes_; }

  // Runs the binding's script-side runtime (defines the beat tables), found like any module.
  void Start();

  // Each throws ScriptError when the script fails and LoaderError when it is not found; the
  // stack is left as it was.
  void DoFile(const std::string& filename);
  void Require(const std::string& module);

  // The function at a dotted global path ("ItemBase.PreAwake"), or null; a miss is logged.
  std::shared_ptr<LuaFunction> GetFunction(const std::string& path);
  // The table at a dotted global path, or null (not logged).
  std::shared_ptr<LuaTable> GetTable(const std::string& path);
  std::shared_ptr<LuaTable> NewTable();

  // Calls the function below `nargs` arguments on top of the stack with the traceback handler.
  // Leaves `nresults` results (LUA_MULTRET: all); on error pops everything it was given and
  // throws ScriptError carrying the message and the traceback.
  void Call(int nargs, int nresults);
  // The same in two steps, without moving stack slots: BeginCall makes room for `nargs`
  // arguments (else throws ScriptError, nothing pushed), pushes the traceback handler and the
  // referenced function and returns the handler's index; after the arguments, FinishCall calls
  // and leaves the results above the handler (the caller pops down to handler - 1). On error
  // it pops down to handler - 1 and throws ScriptError.
  // Defined beside their one user (refs.cpp), so that they inline there.
  int BeginCall(int function_ref, int nargs);
  void FinishCall(int handler, int nargs, int nresults);

  // Pops the value on top of `from` (a thread of this state; default the main one) into a
  // host reference.
  std::shared_ptr<LuaFunction> PopFunctionRef(lua_State* from = nullptr);
  std::shared_ptr<LuaTable> PopTableRef(lua_State* from = nullptr);
  std::unique_ptr<LuaRef> PopValueRef(lua_State* from = nullptr);
  // Live registry references held by the host (dropped ones count until released).
  int64_t live_refs() const { return core_->live_refs.load(); }
  // Main thread: releases the references the host dropped.
  void ReleaseDropped();

  // Full garbage collection.
  void Collect();

  // The component the scripts' frame tasks run on.
  void SetTaskOwner(engine::Component* owner);
  engine::Component* task_owner() const { return task_owner_.get(); }

 private:
  int PopRef(lua_State* from);
  [[noreturn]] void ThrowCallError(int handler);
  [[noreturn]] void ThrowStackFull();
  void RunChunk(const ScriptSource& source, int nresults);
  bool PushPath(const std::string& path);

  std::shared_ptr<StateCore> core_;
  ScriptLoader loader_;
  std::unique_ptr<ClassBinder> classes_;
  engine::Handle<engine::Component> task_owner_;
  int traceback_ref_ = -1;
};

}  // namespace bind
