#include "host/script_bridge.h"

namespace Kelmora {
namespace {
ScriptBridge* current = nullptr;
}

ScriptBridge* ScriptBridge::Current() { return current; }
void ScriptBridge::SetCurrent(ScriptBridge* bridge) { current = bridge; }

}  // namespace Kelmora
