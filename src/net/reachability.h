#pragma once
// Samples whether the device has a usable network, every 30 frames, and shows a warning in the
// overlay while it has none. On the desktop "reachable" means some interface other than the
// loopback is up and has an address; tests replace the probe.
#include <atomic>
#include <functional>
#include <memory>

#include "engine/core/component.h"

namespace Kelmora {

class Reachability : public engine::Component {
  ENGINE_OBJECT(Reachability, engine::Component)

 public:
  static constexpr int kSampleFrames = 30;
  static constexpr const char* kLabel = "物理网络断开";

  // True when the device can reach a network. Null restores the interface probe.
  using Probe = std::function<bool()>;
  static void SetProbe(Probe probe);
  static bool InterfacesReachable();

  bool CheckNetworkDisconnected() const { return _physical_disconnected->load(); }
  // Shared with the supervisor's tick, which may outlive this component by a moment.
  std::shared_ptr<const std::atomic<bool>> state() const { return _physical_disconnected; }

  void Update() override;
  void OnGUI() override;
  static void Reflect(engine::ClassBuilder<Reachability>& c);

 private:
  std::shared_ptr<std::atomic<bool>> _physical_disconnected = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace Kelmora
