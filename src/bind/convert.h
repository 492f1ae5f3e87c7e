#pragma once
// Values crossing between Lua and the host. Numbers take an inline fast path; everything else
// goes through the general conversion.
#include <new>
#include <span>

#include "bind/lua.h"
#include "engine/core/value.h"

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
    case engine::Value::Bool:
      lua_pushboolean(L, std::get<bool>(v.storage()));
      return;
    case engine::Value::String: {
      const std::string& s = std::get<std::string>(v.storage());
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    default:
      PushValueSlow(L, v);
  }
}

// Numbers, booleans and nil own nothing; skipping their variant destructor keeps the hot
// call path free of an indirect call.
inline void Destroy(engine::Value& v) {
  if (v.kind() > engine::Value::Number) v.~Value();
}

// Pushes the result of one host call and destroys it in place.
inline void PushResult(lua_State* L, engine::Value&& result) {
  PushValue(L, result);
  Destroy(result);
  new (&result) engine::Value();  // the caller's temporary still gets its (now trivial) destructor
}

// Arguments of one host call, converted without a heap allocation for up to kInline of them.
template <int kInline = 8>
class ArgBuffer {
 public:
  ArgBuffer() = default;
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  ~ArgBuffer() {
    for (int i = 0; i < size_; ++i) Destroy(data_[i]);
    if (data_ != Inline()) ::operator delete(data_);
  }
  // Converts the `count` stack values from `first` on. Bit i of `numeric` says that argument i
  // goes to a number parameter: it is read as a number at once (as lua_tonumber would, so a
  // numeric string counts), anything else takes the general conversion.
  void Fill(lua_State* L, int first, int count, uint32_t numeric = 0) {
    if (count > kInline) {
      data_ = static_cast<engine::Value*>(::operator new(sizeof(engine::Value) * count));
    }
    for (; size_ < count; ++size_, numeric >>= 1) {
      int idx = first + size_;
      if (numeric & 1) {
        lua_Number d = lua_tonumber(L, idx);
        if (d != 0 || lua_isnumber(L, idx)) {
          new (data_ + size_) engine::Value(d);
          continue;
        }
      }
      new (data_ + size_) engine::Value(ToValue(L, idx));
    }
  }
  std::span<const engine::Value> span() const { return {data_, static_cast<size_t>(size_)}; }

 private:
  engine::Value* Inline() { return reinterpret_cast<engine::Value*>(storage_); }
  alignas(engine::Value) unsigned char storage_[sizeof(engine::Value) * kInline];
  engine::Value* data_ = Inline();
  int size_ = 0;
};

}  // namespace bind
