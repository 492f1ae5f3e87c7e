#pragma once
// Starting a script function as a frame task on a component, for host code below the script
// binding (the network manager's HTTPProgress). The binding installs the starter.
#include "engine/core/component.h"
#include "engine/core/value.h"

namespace engine {

using ScriptTaskStarter = TaskId (*)(Component& owner, const Callback& fn);
void SetScriptTaskStarter(ScriptTaskStarter starter);
// Throws BindError when no binding is installed or `fn` is no script function.
TaskId StartScriptTask(Component& owner, const Callback& fn);

}  // namespace engine
