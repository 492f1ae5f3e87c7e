#pragma once
#include "engine/component.h"

namespace Kelmora {

// Owns the Lua state and runs the scripts.
class LuaManager : public engine::Component {
  ENGINE_OBJECT(LuaManager, engine::Component)

 public:
  // Sets the search path, runs "GameStart.lua" and starts the script loop.
  void InitStart();
};

}  // namespace Kelmora
