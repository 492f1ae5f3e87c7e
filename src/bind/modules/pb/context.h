#pragma once
// What the `pb` module keeps per Lua state: the options scripts set with pb.option, the
// current schema state (a "pb.State" userdata), and the conversions of 64-bit integers that
// every part of the module shares.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bind/lua.h"
#include "bind/modules/pb/schema.h"
#include "bind/modules/pb/wire.h"

namespace bind::pb {

enum class EnumMode : uint8_t { kName, kValue };
enum class Int64Mode : uint8_t { kNumber, kString, kHexString };
enum class DefaultsMode : uint8_t { kAuto, kNone, kCopy, kMetatable };

struct Options {
  EnumMode enums = EnumMode::kName;
  Int64Mode int64 = Int64Mode::kNumber;
  DefaultsMode defaults = DefaultsMode::kAuto;
  bool hooks = false;
  bool encode_hooks = false;
  bool encode_defaults = false;
  bool decode_default_array = false;
  bool decode_default_message = false;
};

// The userdata behind pb.state(): a schema, plus (in its environment table) the Lua-side
// caches: [slot] = field names of a type, [-slot] = its default table, and the tables
// "hook", "enchook", "defaults" (set by scripts) keyed by full type name.
struct StateBox {
  std::shared_ptr<Schema> schema;
};

struct Context {
  Options opt;
  int state_ref = LUA_NOREF;      // registry reference of the current StateBox userdata
  std::vector<ByteBuffer> spare;  // encode outputs kept for reuse
};

// An encode output borrowed from the context for one call (calls nest through hooks).
class Scratch {
 public:
  explicit Scratch(Context& ctx);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ByteBuffer bytes;

 private:
  Context& ctx_;
};

inline constexpr const char* kStateMeta = "pb.State";
inline constexpr const char* kSliceMeta = "pb.Slice";
inline constexpr const char* kBufferMeta = "pb.Buffer";

// The module's context, kept in the registry (created on first use).
Context& GetContext(lua_State* L);
// Pushes the current state's userdata (creating a fresh one when there is none) and returns it.
StateBox& PushCurrentState(lua_State* L);
// Pushes a new, empty state userdata.
StateBox& PushNewState(lua_State* L);
// Drops the Lua-side caches of the state at `idx` (names and computed defaults), after its
// schema or the options that shape default values changed.
void ResetStateCaches(lua_State* L, int idx);
// Resets the caches of the current state, if there is one.
void ResetCurrentCaches(lua_State* L);

// 64-bit integers from Lua: a number, or a string of decimal or "0x" hex digits with an
// optional sign and an optional '#' in front. False when the value is not one of these.
enum class IntRead { kOk, kNotNumber, kBadFormat, kRange };
IntRead ReadInt64(lua_State* L, int idx, uint64_t& out);
// The same, raising the module's Lua error ("integer format error: '<text>'", or "number
// expected<where>, got <type>").
uint64_t CheckInt64(lua_State* L, int idx, const char* where = "");
// Pushes a 64-bit integer as the int64 option says: a number (the bits read as signed); or,
// for values outside the 32-bit range (an unsigned one with the top bit set included),
// "#<decimal>" or "#0x<hex>".
void PushInt64(lua_State* L, uint64_t v, bool is_unsigned, Int64Mode mode);

// The bytes of a string, a pb.Slice (its unread part) or a pb.Buffer argument; raises a Lua
// error naming the argument otherwise.
std::string_view CheckData(lua_State* L, int idx);
bool ToData(lua_State* L, int idx, std::string_view& out);

// string.sub-style range [i, j] (1-based, negative from the end) of `len` bytes, as an
// offset and a count.
void SubRange(lua_Integer i, lua_Integer j, size_t len, size_t& from, size_t& count);

}  // namespace bind::pb
