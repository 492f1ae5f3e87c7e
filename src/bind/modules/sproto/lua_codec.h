#pragma once
// Lua tables to and from sproto messages.
#include <cstddef>
#include <string>
#include <string_view>

#include "bind/lua.h"
#include "bind/modules/sproto/schema.h"

namespace sproto {

// Nesting deeper than this is refused on both ways (a recursive type can nest without end).
inline constexpr int kMaxDepth = 64;

// Encodes the table at `index`; throws WireError naming the field path on a value of the
// wrong kind or a table nested too deep.
std::string Encode(lua_State* L, int index, const Type& type);
// Decodes one `type` message from the front of `bytes` into the table at `index`; returns the
// bytes it took. Throws WireError on malformed bytes.
size_t Decode(lua_State* L, std::string_view bytes, const Type& type, int index);
// Pushes a table with every field of `type` at its default: 0, false, "", empty arrays, and
// {__type = name} for structs.
void PushDefault(lua_State* L, const Type& type);
// Drops this state's cached field names of the schema's types (see lua_codec.cpp).
void ForgetNames(lua_State* L, const Schema& schema);

}  // namespace sproto
