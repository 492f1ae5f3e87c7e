/*
 * Calls a script callback if there is one and catches what derives from std::exception; other
 * thrown types would reach the caller.
 */
#include "host/callbacks.h"

#include "engine/core/log.h"

namespace Kelmora {

void InvokeCallback(const engine::Callback& cb, std::span<const engine::Value> args, std::string_view who) {
  if (!cb) return;
  try {
    cb->Call(args);
  } catch (const std::exception& e) {
    engine::Log::ErrorF("{}: a callback failed: {}", who, e.what());
  }
}

}  // namespace Kelmora
