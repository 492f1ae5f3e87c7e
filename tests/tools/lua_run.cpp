// kelmora_lua: runs a Lua file in the host's own Lua state (native modules included), as a
// standalone interpreter would: `kelmora_lua file.lua [args...]`, with the global `arg`
// (arg[-1] this program, arg[0] the file) and the file's folder and the working folder on the
// search path. Used to run script libraries' own test suites against our native modules.
#include <filesystem>
#include <iostream>
#include <string>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/state.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kelmora_lua <file.lua> [args...]\n";
    return 2;
  }
  namespace fs = std::filesystem;
  try {
    bind::LuaState state;
    fs::path script = fs::absolute(argv[1]);
    state.loader().AddSearchPath(fs::current_path().string(), false);
    state.loader().AddSearchPath(script.parent_path().string(), true);
    lua_State* L = state.L();
    lua_createtable(L, argc, 1);
    lua_pushstring(L, fs::absolute(argv[0]).c_str());
    lua_rawseti(L, -2, -1);
    for (int i = 1; i < argc; ++i) {
      lua_pushstring(L, argv[i]);
      lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");
    state.DoFile(script.filename().string());
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
