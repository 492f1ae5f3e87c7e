#include "host/lua_manager.h"

#include "engine/log.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LuaManager, "Kelmora.LuaManager")

void LuaManager::InitStart() { engine::Log::Info("LuaManager.InitStart: no Lua host in this build yet"); }

}  // namespace Kelmora
