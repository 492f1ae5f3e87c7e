/*
 * Decides when a connection should be dropped, reopened or given up, without touching it itself.
 * Tick compares times and link states and raises atomic flags, which the Take methods hand to the
 * caller. A lost link leads from need_reconnect_ to is_reconnecting_, and from there to
 * FinishReconnect or, after RECONNECT_MAX, to reconnect_failed_. Times are passed in, so they must
 * all come from one clock in the unit of the limits.
 */
#include "net/connection_supervisor.h"

#include <algorithm>

#include "engine/core/log.h"

namespace Kelmora {

void ConnectionSupervisor::Tick(int64_t now, const Links& links) {
  // Dispatch comes first, so whatever it changes already counts in the checks below.
  if (!in_background_.load() && links.dispatch) links.dispatch();

  // 3. Too long in the background.
  if (in_background_.load() && !before_connecting_.load() && links.connection_up() &&
      now - last_background_.load() > BACKGROUND_MAX) {
    engine::Log::Info("==== INTO DISCONNECT0 ===");
    need_disconnect_.store(true);
    // Starts the period again; otherwise each further tick in the background would raise the
    // request anew.
    last_background_.store(now);
  }
  // 4. Heartbeat silence, counted from the last heartbeat the receive worker read (whether or not
  // a dispatch pass has reached it yet) or the last reset, and at the earliest from the moment
  // the connection came up (a fresh connection has had no chance to hear one).
  const int64_t heard = links.last_heard ? links.last_heard() : 0;
  if (!in_background_.load() && !before_connecting_.load() && links.connection_up() &&
      now - std::max({last_heart_beat_.load(), heard, links.connected_since()}) > HEART_BEAT_MAX) {
    engine::Log::Info("==== INTO DISCONNECT1 ===");
    need_disconnect_.store(true);
  }
  // 5. No physical network.
  if (links.physical_disconnected() && !need_disconnect_.load() && links.connection_up()) {
    engine::Log::Info("==== INTO DISCONNECT2 ===");
    need_disconnect_.store(true);
  }
  // After a failed attempt both checks rest until RetryReconnect, FinishReconnect or
  // BackToBeginning lowers the flag.
  if (!reconnect_failed_.load()) {
    // 7. The connection is down: ask the scripts to reconnect.
    if (!need_disconnect_.load() && !is_reconnecting_.load() && !in_background_.load() &&
        !before_connecting_.load() && !links.connection_up()) {
      engine::Log::Info("==== INTO RECONNECT ===");
      waiting_manual_reconnect_.store(false);
      // Raised on each tick until TakeReconnect marks the attempt as running; setting it twice has
      // the same effect as once.
      need_reconnect_.store(true);
      last_heart_beat_.store(now);
    }
    // 8. The attempt takes too long.
    if (!reconnect_failed_.load() && is_reconnecting_.load() && !in_background_.load() &&
        !before_connecting_.load() && now - begin_reconnect_.load() > RECONNECT_MAX) {
      engine::Log::Info("==== INTO RECONNECT FAILED ===");
      reconnect_failed_.store(true);
    }
  }
  ticks_.fetch_add(1);
}

bool ConnectionSupervisor::TakeDisconnect() {
  // Reads and clears in one step, so one request is handed out once even if several threads ask.
  if (!need_disconnect_.exchange(false)) return false;
  engine::Log::Info("INTO NEED DISCONNECT ==========>");
  return true;
}

bool ConnectionSupervisor::TakeReconnectFailed() {
  // The failure is a lasting state, so reconnect_failed_ stays up and the second flag marks it as
  // reported; without that, each call would report it again.
  if (!reconnect_failed_.load() || waiting_manual_reconnect_.load()) return false;
  waiting_manual_reconnect_.store(true);
  engine::Log::Info("INTO ACCOUNT_RECONNECT_FAILED ==========>");
  return true;
}

bool ConnectionSupervisor::TakeReconnect(int64_t now) {
  if (!need_reconnect_.exchange(false)) return false;
  is_reconnecting_.store(true);
  begin_reconnect_.store(now);
  engine::Log::Info("INTO RECONNECT ==========>");
  return true;
}

void ConnectionSupervisor::RetryReconnect(int64_t now) {
  // With this flag and reconnect_failed_ down, a later Tick that still finds the link down can
  // raise a new request.
  is_reconnecting_.store(false);
  waiting_manual_reconnect_.store(false);
  reconnect_failed_.store(false);
  begin_reconnect_.store(now);
}

void ConnectionSupervisor::FinishReconnect() {
  reconnect_failed_.store(false);
  is_reconnecting_.store(false);
  game_entered_.store(true);
}

void ConnectionSupervisor::BackToBeginning() {
  need_reconnect_.store(false);
  reconnect_failed_.store(false);
  is_reconnecting_.store(false);
  // Silences the checks in Tick except the one for the physical network.
  before_connecting_.store(true);
}

void ConnectionSupervisor::Heartbeat(int64_t at) {
  int64_t seen = last_heart_beat_.load();
  // The time only moves forward: with 500 stored, a heartbeat at 400 changes nothing. A failed
  // exchange reloads seen, so a later time stored by another thread ends the loop.
  while (at > seen && !last_heart_beat_.compare_exchange_weak(seen, at)) {
  }
}

void ConnectionSupervisor::ResetHeartBeat(int64_t now) {
  engine::Log::Info("#### Reset Heart Beat ####");
  last_heart_beat_.store(now);
}

void ConnectionSupervisor::Focus(bool focused, int64_t now) {
  if (focused) {
    engine::Log::Info("<color=red>############回到app###############</color>");
    in_background_.store(false);
  } else {
    // The time is stored before the flag, or a Tick on another thread could measure from an
    // earlier stay in the background and ask for a disconnect at once.
    last_background_.store(now);
    engine::Log::Info("<color=red>############进入后台###############</color>");
    in_background_.store(true);
  }
}

}  // namespace Kelmora
