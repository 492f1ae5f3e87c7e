#include "bind/call_slots.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

namespace bind {

namespace {

// A Lua state binds a few hundred methods and accessors of the fast kinds today.
constexpr size_t kSlots = 2048;

struct Slot {
  SlotBody body = nullptr;
  const void* context = nullptr;
};

std::array<Slot, kSlots> slots;
std::mutex slots_mutex;  // taking and freeing; calls read a slot only while it is held

template <size_t I>
int CallThrough(lua_State* L) {
  const Slot& s = slots[I];
  return s.body(L, s.context);
}

template <size_t... I>
constexpr std::array<lua_CFunction, kSlots> MakeFunctions(std::index_sequence<I...>) {
  return {CallThrough<I>...};
}

constexpr std::array<lua_CFunction, kSlots> functions = MakeFunctions(std::make_index_sequence<kSlots>{});

}  // namespace

CallSlot::CallSlot(SlotBody body, const void* context) {
  std::lock_guard lock(slots_mutex);
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots[i].body) continue;
    slots[i] = {body, context};
    index_ = static_cast<int>(i);
    return;
  }
}

CallSlot::~CallSlot() {
  if (index_ < 0) return;
  std::lock_guard lock(slots_mutex);
  slots[static_cast<size_t>(index_)] = {};
}

lua_CFunction CallSlot::function() const {
  return index_ < 0 ? nullptr : functions[static_cast<size_t>(index_)];
}

}  // namespace bind
