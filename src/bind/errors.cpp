#include "bind/errors.h"

#include <cstring>

#include "engine/core/log.h"

namespace bind {

namespace {
bool g_exit_unwinding = false;  // main thread only, like the Lua state
}  // namespace

void LogScriptError(const std::exception& e) {
  if (!g_exit_unwinding) engine::Log::Error(e.what());
}

void SetExitUnwinding(bool on) { g_exit_unwinding = on; }
bool ExitUnwinding() { return g_exit_unwinding; }

void CopyMessage(char* out, size_t size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

}  // namespace bind
