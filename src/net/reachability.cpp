/*
 * Publishes the network state through a shared atomic flag. Update writes it from the installed
 * probe or the interface scan, and OnGUI and holders of state() read it.
 */
#include "net/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>

#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(Reachability, "Kelmora.Reachability")

namespace {
std::mutex g_probe_mutex;
Reachability::Probe g_probe;
}  // namespace

void Reachability::SetProbe(Probe probe) {
  std::lock_guard lock(g_probe_mutex);
  g_probe = std::move(probe);
}

bool Reachability::InterfacesReachable() {
  ifaddrs* list = nullptr;
  // A failed query counts as no network.
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // ifa_addr may be null for an interface without an address, so it is tested before the family
    // is read below.
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
        !(a->ifa_flags & IFF_RUNNING))
      continue;
    int family = a->ifa_addr->sa_family;
    found = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return found;
}

void Reachability::Update() {
  // Samples on frames 0, 30, 60 and so on.
  if (world().time().frameCount % kSampleFrames != 0) return;
  Probe probe;
  {
    std::lock_guard lock(g_probe_mutex);
    // Copied so that the probe runs outside the lock and SetProbe never waits for it.
    probe = g_probe;
  }
  bool reachable = probe ? probe() : InterfacesReachable();
  _physical_disconnected->store(!reachable);
}

void Reachability::OnGUI() {
  // Red, size 40, no background, top-left.
  if (CheckNetworkDisconnected())
    world().DrawLabel({0, 0, 400, 60}, std::string("<size=40><color=red>") + kLabel + "</color></size>");
}

void Reachability::Reflect(engine::ClassBuilder<Reachability>& c) {
  c.Method("CheckNetworkDisconnected", &Reachability::CheckNetworkDisconnected);
}

}  // namespace Kelmora
