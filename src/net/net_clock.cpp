/*
 * Reads the installed clock, or the system clock when there is none, through an atomic pointer
 * shared by all threads.
 */
#include "net/net_clock.h"

#include <chrono>

namespace Kelmora {
namespace {
std::atomic<const NetClock*> g_clock{nullptr};
}

int64_t NetClock::Now() {
  // Loaded once, so an Install(nullptr) between test and call cannot yield a null pointer.
  if (const NetClock* c = g_clock.load()) return c->NowMillis();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void NetClock::Install(const NetClock* clock) { g_clock.store(clock); }

}  // namespace Kelmora
