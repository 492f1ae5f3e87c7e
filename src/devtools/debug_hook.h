#pragma once
// Attaching a remote Lua debugger in a development start. The debugger is the user's own Lua
// module in their script folder; the host runs `require(module).start("127.0.0.1", port)`
// before the main script, so breakpoints in GameStart already hold. The common debuggers
// connect to the editor over the socket module the host links ("socket.core"); for their
// `require "socket"` the Lua half from the system's Lua folder is put last on the search path.
#include <string>

namespace bind {
class LuaState;
}

namespace devtools {

// The folder holding the system's copy of the socket module's Lua half.
inline constexpr const char* kSystemLuaFolder = "/usr/share/lua/5.1";

// False (with an error line) when the module is missing, fails, or has no start function.
bool AttachDebugger(bind::LuaState& lua, const std::string& module, int port);

}  // namespace devtools
