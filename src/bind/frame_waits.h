#pragma once
// Frame waits for scripts. A script starts a frame task with Engine.Task.Start(fn, ...): fn
// runs in a Lua coroutine driven by an engine frame task on the state's task owner (the Lua
// host's component), and may wait inside it:
//   Engine.Task.WaitSeconds(s)      scaled game time
//   Engine.Task.WaitRealSeconds(s)  real time
//   Engine.Task.NextFrame() / Engine.Task.WaitFrames(n)
//   Engine.Task.NextFixedStep()     the next physics step
//   Engine.Task.EndOfFrame()        after this frame's late updates
//   Engine.Task.WaitFor(op)         a host operation: until op.isDone reads true (or op is
//                                   destroyed), or until the function op returns true
// Engine.Task.Stop(id) ends a task; tasks end with their owner component.
#include "bind/lua.h"
#include "engine/core/component.h"
#include "engine/core/value.h"

namespace bind {

void OpenFrameWaits(lua_State* L);

// Starts the Lua function `fn` as a frame task owned by `owner` (it may wait inside, as a task
// of Engine.Task.Start does). Throws engine::BindError for a callback that is no Lua function.
engine::TaskId StartScriptTask(engine::Component& owner, const engine::Callback& fn);

}  // namespace bind
