#pragma once
// Stands in for a full disk in tests: while a rule is set, every write to a path it returns an
// error number for fails with that error, as the system call would. No rule: no cost but one load.
#include <functional>
#include <string_view>

namespace Kelmora {

class WriteFaults {
 public:
  // The rule returns 0 for a path that is written normally. An empty rule clears it.
  static void Set(std::function<int(std::string_view path)> rule);
  // The error a write to `path` fails with, or 0. Safe on any thread.
  static int For(std::string_view path);
};

}  // namespace Kelmora
