#pragma once
// Failures of the binding layer, and the one place where C++ failures become Lua errors.
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

#include "bind/lua.h"

namespace bind {

// A script raised an error (or did not compile); what() carries the message and the Lua
// traceback with file:line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A script could not be found or a search path / bundle was refused.
class LoaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Logs a failed script call at error level (message and traceback). The frame goes on.
void LogScriptError(const std::exception& e);

// While a script's os.exit unwinds the scripts, their aborted calls are no failures: nothing is
// logged for them.
void SetExitUnwinding(bool on);
bool ExitUnwinding();

void CopyMessage(char* out, size_t size, const char* text);

// Runs `impl` and turns any C++ exception into a Lua error raised from here, after every C++
// object of the failed call is gone: lua_error never unwinds through a C++ destructor.
template <typename F>
inline int Protect(lua_State* L, F&& impl) {
  // The message is copied out so that nothing owned by C++ is alive when Lua unwinds.
  char message[1024];
  {
    try {
      return impl(L);
    } catch (const std::exception& e) {
      CopyMessage(message, sizeof message, e.what());
    } catch (...) {
      CopyMessage(message, sizeof message, "unknown host error");
    }
  }
  luaL_where(L, 1);
  lua_pushstring(L, message);
  lua_concat(L, 2);
  return lua_error(L);
}

}  // namespace bind
