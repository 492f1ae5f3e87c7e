#pragma once
// Field values to and from Lua, by the one-letter kinds the pbc wrapper uses for patterns and
// its typed read and write calls:
//   i integer   r real   b boolean   s string (an enum by name)   m sub-message bytes
//   x 64-bit fixed as an 8-byte little-endian string   p 32-bit fixed   d signed   u unsigned
#include <string_view>

#include "bind/lua.h"
#include "bind/modules/pbc/message.h"

namespace pbc {

// Pushes the value `raw` of field `f` (its default when raw is null) as `kind`.
void PushRaw(lua_State* L, const FieldDef& f, const Raw* raw, char kind);
// The kind a field's values take in a decoded table (sub-messages aside).
char TableKind(const FieldDef& f);
// Writes the Lua value at `idx` into `f` of `w` as `kind`; throws std::runtime_error when the
// value does not fit.
void WriteLuaValue(lua_State* L, int idx, WMessage& w, const FieldDef& f, char kind);

}  // namespace pbc
