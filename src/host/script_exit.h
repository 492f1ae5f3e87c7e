#pragma once
// os.exit(code) from a script is a clean quit with that code, not a process exit behind the host's
// back: the world is asked to quit with the code, and no script code runs any more (not even
// after a pcall that caught the exit) until the quit sequence, which sends the scripts the quit
// notices as for Application.Quit. Meanwhile the aborted script calls log nothing.
#include "bind/lua.h"

namespace Kelmora {

class ScriptExit {
 public:
  // Replaces os.exit in the state.
  static void Install(lua_State* L);
  // Scripts may run again: the quit notices follow, or the state is being closed.
  static void Finish(lua_State* L);
};

}  // namespace Kelmora
