#pragma once
// Values on the stack of the running script call, lent to the host as engine::ArgView slots: a
// callee in the same Lua state pushes them as they are (no conversion, no copy of a text); any
// other callee gets owning Values.
#include "bind/convert.h"
#include "bind/lua.h"
#include "engine/core/arg_view.h"

namespace bind {

struct StateCore;

class StackSlots final : public engine::ScriptSlots {
 public:
  // `L` is the calling thread, `core` its state's.
  StackSlots(lua_State* L, const StateCore* core) : ScriptSlots(core), L_(L) {}
  engine::Value ToValue(int index) const override { return bind::ToValue(L_, index); }

  // Pushes slot `index` onto `to`, a thread of the state of `core`; false (nothing pushed) when
  // the slots belong to another state.
  static bool PushTo(lua_State* to, const StateCore* core, const engine::ArgView& arg) {
    // Only StackSlots are tagged with a state's core.
    if (arg.slots().owner() != core) return false;
    const auto* slots = static_cast<const StackSlots*>(&arg.slots());
    if (slots->L_ == to) {
      lua_pushvalue(to, arg.slot());
    } else {
      lua_pushvalue(slots->L_, arg.slot());
      lua_xmove(slots->L_, to, 1);
    }
    return true;
  }

 private:
  lua_State* L_;
};

}  // namespace bind
