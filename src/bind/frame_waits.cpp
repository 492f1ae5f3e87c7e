/*
 * Runs Lua functions as engine frame tasks by pairing each Lua coroutine with a C++ one. Start and
 * StartScriptTask put the function on a fresh Lua thread and give RunTask to a component. A wait
 * function called inside that thread yields a tag, a kind and an argument, which RunTask reads
 * after lua_resume and turns into the matching co_await before it resumes the thread again.
 * OpenFrameWaits publishes the functions as Engine.Task, so the global Engine table must exist
 * before it is called.
 */
#include "bind/frame_waits.h"

#include "bind/classes.h"
#include "bind/convert.h"
#include "bind/errors.h"
#include "bind/state.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/script_task.h"

namespace bind {

namespace {

// Only the address counts: no value a script yields by itself can equal it, so a plain
// coroutine.yield is told apart from a wait.
char kWaitTag;  // marks the values a wait function yields

enum class Wait { NextFrame, Frames, Seconds, RealSeconds, FixedStep, EndOfFrame, For };

// A host operation is done when its isDone member reads true, or when it is gone.
bool OperationDone(const engine::Value& op) {
  if (op.kind() == engine::Value::Script) {
    auto fn = op.AsCallback();
    return fn && fn->Call({}).AsBool();
  }
  // An object that is gone, or has no readable isDone, counts as done; otherwise the task would
  // wait for something that can never turn true.
  engine::Object* o = op.AsObject();
  if (!o) return true;
  const engine::FieldInfo* f = o->GetType().FindField("isDone");
  if (!f || !f->get) return true;
  return f->get(o).AsBool();
}

// The task owns `thread`, the reference that keeps the Lua thread from being collected while it is
// suspended; `co` is a bare pointer and is usable only as long as that reference lives.
engine::Task RunTask(std::unique_ptr<LuaRef> thread, lua_State* co, int nargs) {
  for (;;) {
    lua_State* L = thread->state();
    if (!L) co_return;
    int status = lua_resume(co, nargs);
    // The arguments go in with the first resume only; later resumes pass nothing, so a wait call
    // returns no values to the script.
    nargs = 0;
    if (status == 0) co_return;
    if (status != LUA_YIELD) {
      // Calls aborted by os.exit arrive here as errors too, and end the task without a log line.
      if (ExitUnwinding()) co_return;
      // The traceback is read from the stack of `co`, where the error happened, but is built on L,
      // hence the pop from L below.
      luaL_traceback(L, co, lua_isstring(co, -1) ? lua_tostring(co, -1) : "(error without a message)", 0);
      engine::Log::ErrorF("Script task failed: {}", lua_tostring(L, -1));
      lua_pop(L, 1);
      co_return;
    }
    // A yield without the tag keeps this default and simply waits for the next frame.
    Wait kind = Wait::NextFrame;
    double arg = 0;
    engine::Value op;
    int top = lua_gettop(co);
    if (top >= 3 && lua_touserdata(co, top - 2) == &kWaitTag) {
      kind = static_cast<Wait>(lua_tointeger(co, top - 1));
      if (kind == Wait::For) {
        // A value that cannot be converted is logged and leaves op nil, which waits one frame
        // below instead of ending the task.
        try {
          op = ToValue(co, top);
        } catch (const std::exception& e) {
          engine::Log::ErrorF("Engine.Task.WaitFor: {}", e.what());
        }
      } else {
        arg = lua_tonumber(co, top);
      }
    }
    lua_settop(co, 0);
    switch (kind) {
      case Wait::NextFrame:
        co_await engine::NextFrame();
        break;
      case Wait::Frames:
        // The cast drops a fraction: WaitFrames(2.7) waits 2 frames.
        co_await engine::WaitFrames(static_cast<int64_t>(arg));
        break;
      case Wait::Seconds:
        co_await engine::WaitSeconds(arg);
        break;
      case Wait::RealSeconds:
        co_await engine::WaitRealSeconds(arg);
        break;
      case Wait::FixedStep:
        co_await engine::NextFixedStep();
        break;
      case Wait::EndOfFrame:
        co_await engine::EndOfFrame();
        break;
      case Wait::For:
        if (op.is_nil()) {
          co_await engine::NextFrame();
        } else {
          // A named awaiter: GCC mishandles a lambda temporary inside a co_await operand.
          engine::WaitAwaiter until = engine::WaitUntil([op] { return OperationDone(op); });
          co_await until;
        }
        break;
    }
  }
}

// Leaves tag, kind, argument on top of the stack, the order RunTask expects: WaitFrames(3) yields
// the tag, 1 and 3. A missing number counts as 0.
int Yield(lua_State* L, Wait kind) {
  // lua_pushthread returns 1 on the main thread, which has no resumer to yield to.
  if (lua_pushthread(L))
    return luaL_error(L, "a frame wait must run inside a task started with Engine.Task.Start");
  lua_pop(L, 1);
  if (kind != Wait::For)
    lua_pushnumber(L, luaL_optnumber(L, 1, 0));
  else
    lua_pushvalue(L, 1);
  lua_pushlightuserdata(L, &kWaitTag);
  lua_insert(L, -2);
  lua_pushinteger(L, static_cast<lua_Integer>(kind));
  lua_insert(L, -2);
  return lua_yield(L, 3);
}

int NextFrame(lua_State* L) { return Yield(L, Wait::NextFrame); }
int WaitFrames(lua_State* L) { return Yield(L, Wait::Frames); }
int WaitSeconds(lua_State* L) { return Yield(L, Wait::Seconds); }
int WaitRealSeconds(lua_State* L) { return Yield(L, Wait::RealSeconds); }
int NextFixedStep(lua_State* L) { return Yield(L, Wait::FixedStep); }
int EndOfFrame(lua_State* L) { return Yield(L, Wait::EndOfFrame); }
int WaitFor(lua_State* L) { return Yield(L, Wait::For); }

int Start(lua_State* L) {
  // Raised outside Protect, which is fine as no C++ object is alive yet.
  luaL_checktype(L, 1, LUA_TFUNCTION);
  return Protect(L, [](lua_State* L) {
    LuaState* state = LuaState::From(L);
    engine::Component* owner = state->task_owner();
    if (!owner) throw engine::BindError("Engine.Task.Start: no component runs script tasks yet");
    // Counted before the new thread joins the stack. For Start(f, 1, 2) this is 3: the thread goes
    // to the bottom, the three values move to `co`, PopValueRef takes the thread left behind, and
    // RunTask gets 2 arguments.
    int values = lua_gettop(L);  // the function and its arguments
    lua_State* co = lua_newthread(L);
    lua_insert(L, 1);
    lua_xmove(L, co, values);
    auto thread = state->PopValueRef(L);
    engine::TaskId id = owner->StartCoroutine(RunTask(std::move(thread), co, values - 1));
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
  });
}

int Stop(lua_State* L) {
  auto id = static_cast<engine::TaskId>(luaL_checknumber(L, 1));
  return Protect(L, [id](lua_State* L) {
    if (engine::Component* owner = LuaState::From(L)->task_owner()) owner->StopCoroutine(id);
    return 0;
  });
}

}  // namespace

// A null callback, one that is no LuaFunction, and one whose Lua state is gone all end in the same
// BindError. The function is pushed straight onto the new thread and starts without arguments.
engine::TaskId StartScriptTask(engine::Component& owner, const engine::Callback& fn) {
  auto* function = dynamic_cast<const LuaFunction*>(fn.get());
  lua_State* L = function ? function->lua_ref().state() : nullptr;
  LuaState* state = L ? LuaState::From(L) : nullptr;
  if (!state) throw engine::BindError("a frame task needs a Lua function of a running state");
  lua_State* co = lua_newthread(L);
  auto thread = state->PopValueRef(L);
  function->lua_ref().Push(co);
  return owner.StartCoroutine(RunTask(std::move(thread), co, 0));
}

void OpenFrameWaits(lua_State* L) {
  engine::SetScriptTaskStarter(&StartScriptTask);
  lua_getglobal(L, "Engine");
  lua_newtable(L);
  const luaL_Reg fns[] = {{"Start", Start},
                          {"Stop", Stop},
                          {"NextFrame", NextFrame},
                          {"WaitFrames", WaitFrames},
                          {"WaitSeconds", WaitSeconds},
                          {"WaitRealSeconds", WaitRealSeconds},
                          {"NextFixedStep", NextFixedStep},
                          {"EndOfFrame", EndOfFrame},
                          {"WaitFor", WaitFor},
                          {nullptr, nullptr}};
  for (const luaL_Reg* r = fns; r->name; ++r) {
    lua_pushcfunction(L, r->func);
    lua_setfield(L, -2, r->name);
  }
  lua_setfield(L, -2, "Task");
  lua_pop(L, 1);
}

}  // namespace bind
