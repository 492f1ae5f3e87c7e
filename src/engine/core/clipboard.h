#pragma once
// The system clipboard. The desktop build keeps the text in-process: nothing outside the host
// reads it, and tests read it back.
#include <string>

namespace engine {

class Clipboard {
 public:
  static void Set(std::string text);
  static std::string Get();
};

}  // namespace engine
