#include "bind/errors.h"

#include <cstring>

#include "engine/log.h"

namespace bind {

void LogScriptError(const std::exception& e) { engine::Log::Error(e.what()); }

void CopyMessage(char* out, size_t size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

}  // namespace bind
