/*
 * Connects the engine's frame callbacks to three Lua beat tables. StartLoop caches each table with
 * its Raise function, and the callbacks do nothing while state_ is null.
 */
#include "bind/loop_driver.h"

#include "bind/state.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace bind {

ENGINE_DEFINE_TYPE(LoopDriver, "engine.LoopDriver")

bool LoopDriver::Lookup(const char* name, Beat* beat) {
  beat->table = state_->GetTable(name);
  if (beat->table) beat->raise = beat->table->Get("Raise").AsCallback();
  if (beat->table && beat->raise) return true;
  engine::Log::ErrorF("Lua table {} not exists", name);
  return false;
}

bool LoopDriver::StartLoop(LuaState* state) {
  StopLoop();
  state_ = state;
  // Lookup reads state_, so it is set beforehand. The first miss ends the chain, and StopLoop then
  // drops the beats already found.
  if (Lookup("UpdateBeat", &update_) && Lookup("LateUpdateBeat", &late_) &&
      Lookup("FixedUpdateBeat", &fixed_))
    return true;
  StopLoop();
  return false;
}

void LoopDriver::StopLoop() {
  state_ = nullptr;
  update_ = late_ = fixed_ = Beat{};
}

void LoopDriver::Raise(Beat& beat, double a, double b, int argc) {
  // The table goes first, as the self of Raise; argc counts only the numbers after it.
  engine::Value args[3] = {engine::Value(std::static_pointer_cast<engine::ScriptRef>(beat.table)), a, b};
  beat.raise->Call(std::span<const engine::Value>(args, static_cast<size_t>(argc + 1)));
}

void LoopDriver::Update() {
  if (!state_) return;
  const engine::Time& t = world().time();
  Raise(update_, t.deltaTime, t.unscaledDeltaTime, 2);
  // Checked again because the loop may have been stopped during the beat.
  if (state_) state_->ReleaseDropped();
}

void LoopDriver::LateUpdate() {
  if (state_) Raise(late_, 0, 0, 0);
}

void LoopDriver::FixedUpdate() {
  if (state_) Raise(fixed_, world().time().fixedDeltaTime, 0, 1);
}

}  // namespace bind
