#pragma once
// A fixed set of plain C functions, each tied to one slot that names a body and its context.
// A closure needs an upvalue read (two calls into the Lua API) to find what it stands for; a
// slot function finds it at a fixed address. The set is shared by every Lua state of the
// process; when it is used up, callers fall back to a closure.
#include "bind/lua.h"

namespace bind {

using SlotBody = int (*)(lua_State* L, const void* context);

// Owns one slot while it lives; nothing may call its function afterwards.
class CallSlot {
 public:
  // An empty CallSlot (no function) when every slot is taken.
  CallSlot(SlotBody body, const void* context);
  ~CallSlot();
  CallSlot(const CallSlot&) = delete;
  CallSlot& operator=(const CallSlot&) = delete;

  // Calls body(L, context); null when no slot was free.
  lua_CFunction function() const;

 private:
  int index_ = -1;
};

}  // namespace bind
