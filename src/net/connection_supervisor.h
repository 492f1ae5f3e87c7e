#pragma once
// The liveness and reconnect rules of the game-server connection. The tick (timer thread)
// applies the rules and raises requests; the network manager's per-frame step (main thread)
// carries them out. Every flag and stamp is atomic; no lock is held across the rules.
#include <atomic>
#include <cstdint>
#include <functional>

namespace Kelmora {

class ConnectionSupervisor {
 public:
  static constexpr int64_t BACKGROUND_MAX = 15000;
  static constexpr int64_t HEART_BEAT_MAX = 8000;
  static constexpr int64_t RECONNECT_MAX = 3000;

  // What the rules look at.
  struct Links {
    std::function<void()> dispatch;  // one dispatch pass of the connection
    std::function<bool()> connection_up;
    std::function<int64_t()> connected_since;  // when the connection came up
    std::function<int64_t()> last_heard;       // when the receive worker last read a heartbeat
    std::function<bool()> physical_disconnected;
  };

  void Tick(int64_t now, const Links& links);

  // Per-frame step, in this order; each says whether its action is due.
  bool TakeDisconnect();
  bool TakeReconnectFailed();
  bool TakeReconnect(int64_t now);

  // Script operations.
  void RetryReconnect(int64_t now);
  void FinishReconnect();
  void FinishConnect() { game_entered_.store(true); }
  void BackToBeginning();
  void ResetHeartBeat(int64_t now);
  // A heartbeat read at `at`; the stamp never moves back (a reset may have come after the read).
  void Heartbeat(int64_t at);
  void Focus(bool focused, int64_t now);

  // Read-and-clear.
  bool NeedReconnect() { return need_reconnect_.exchange(false); }
  bool NeedDisconnect() { return need_disconnect_.exchange(false); }

  bool BeforeConnecting() const { return before_connecting_.load(); }
  void set_BeforeConnecting(bool v) { before_connecting_.store(v); }
  bool GameEntered() const { return game_entered_.load(); }
  void set_GameEntered(bool v) { game_entered_.store(v); }
  bool IsReconnecting() const { return is_reconnecting_.load(); }
  void set_IsReconnecting(bool v) { is_reconnecting_.store(v); }
  bool PeekNeedDisconnect() const { return need_disconnect_.load(); }
  bool PeekNeedReconnect() const { return need_reconnect_.load(); }
  bool ReconnectFailed() const { return reconnect_failed_.load(); }
  bool WaitingManualReconnect() const { return waiting_manual_reconnect_.load(); }
  bool IsInBackGround() const { return in_background_.load(); }
  int64_t LastHeartBeat() const { return last_heart_beat_.load(); }
  int64_t ticks() const { return ticks_.load(); }

 private:
  std::atomic<bool> before_connecting_{true};
  std::atomic<bool> game_entered_{false};
  std::atomic<bool> need_disconnect_{false};
  std::atomic<bool> need_reconnect_{false};
  std::atomic<bool> is_reconnecting_{false};
  std::atomic<bool> reconnect_failed_{false};
  std::atomic<bool> waiting_manual_reconnect_{false};
  std::atomic<bool> in_background_{false};
  std::atomic<int64_t> last_background_{0};  // _LastTimeInMilliseconds
  std::atomic<int64_t> last_heart_beat_{0};  // _LastHeartBeatMilliStamp
  std::atomic<int64_t> begin_reconnect_{0};  // _BeginReconnectStamp
  std::atomic<int64_t> ticks_{0};
};

}  // namespace Kelmora
