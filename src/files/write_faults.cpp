/*
 * Keeps one process-wide rule behind a mutex, with an atomic flag in front so that calls made
 * while no rule is set return without locking.
 */
#include "files/write_faults.h"

#include <atomic>
#include <mutex>

namespace Kelmora {
namespace {
std::atomic<bool> g_armed{false};
std::mutex g_mutex;
std::function<int(std::string_view)>& Rule() {
  static std::function<int(std::string_view)> rule;
  return rule;
}
}  // namespace

void WriteFaults::Set(std::function<int(std::string_view path)> rule) {
  std::lock_guard lock(g_mutex);
  Rule() = std::move(rule);
  g_armed.store(static_cast<bool>(Rule()));
}

int WriteFaults::For(std::string_view path) {
  if (!g_armed.load()) return 0;
  std::lock_guard lock(g_mutex);
  // Checked again under the lock, since Set may have cleared the rule after the flag was read.
  return Rule() ? Rule()(path) : 0;
}

}  // namespace Kelmora
