#pragma once
// Calling back into the scripts from host operations: an absent callback is skipped, and a failing
// one is logged with the operation's name while the host goes on.
#include <span>
#include <string_view>

#include "engine/core/value.h"

namespace Kelmora {

void InvokeCallback(const engine::Callback& cb, std::span<const engine::Value> args, std::string_view who);

}  // namespace Kelmora
