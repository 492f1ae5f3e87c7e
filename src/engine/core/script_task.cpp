/*
 * Forwards each request to one starter shared by the whole process; until one is set, starting
 * throws BindError.
 */
#include "engine/core/script_task.h"

namespace engine {
namespace {
ScriptTaskStarter g_starter = nullptr;
}

void SetScriptTaskStarter(ScriptTaskStarter starter) { g_starter = starter; }

TaskId StartScriptTask(Component& owner, const Callback& fn) {
  if (!g_starter) throw BindError("no script binding runs frame tasks");
  return g_starter(owner, fn);
}

}  // namespace engine
