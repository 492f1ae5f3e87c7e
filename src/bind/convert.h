#pragma once
// Values crossing between Lua and the host. Numbers take an inline fast path; everything else
// goes through the general conversion.
#include <new>
#include <span>

#include "bind/lua.h"
#include "engine/value.h"

namespace bind {

// Throws engine::BindError for values the host cannot take (threads, foreign userdata).
engine::Value ToValueSlow(lua_State* L, int idx);
void PushValueSlow(lua_State* L, const engine::Value& v);

inline engine::Value ToValue(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) return engine::Value(lua_tonumber(L, idx));
  return ToValueSlow(L, idx);
}

inline void PushValue(lua_State* L, const engine::Value& v) {
  switch (v.kind()) {
    case engine::Value::Number:
      lua_pushnumber(L, std::get<double>(v.storage()));
      return;
    case engine::Value::Int:
      lua_pushnumber(L, static_cast<lua_Number>(std::get<int64_t>(v.storage())));
      return;
    case engine::Value::Nil:
      lua_pushnil(L);
      return;
    default:
      PushValueSlow(L, v);
  }
}

// Arguments of one host call, converted without a heap allocation for up to eight of them.
class ArgBuffer {
 public:
  ArgBuffer() = default;
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  ~ArgBuffer() {
    for (int i = 0; i < size_; ++i) data_[i].~Value();
    if (data_ != Inline()) ::operator delete(data_);
  }
  // Converts the `count` stack values from `first` on.
  void Fill(lua_State* L, int first, int count) {
    if (count > kInline) data_ = static_cast<engine::Value*>(::operator new(sizeof(engine::Value) * count));
    for (; size_ < count; ++size_) new (data_ + size_) engine::Value(ToValue(L, first + size_));
  }
  std::span<const engine::Value> span() const { return {data_, static_cast<size_t>(size_)}; }

 private:
  static constexpr int kInline = 8;
  engine::Value* Inline() { return reinterpret_cast<engine::Value*>(storage_); }
  alignas(engine::Value) unsigned char storage_[sizeof(engine::Value) * kInline];
  engine::Value* data_ = Inline();
  int size_ = 0;
};

}  // namespace bind
