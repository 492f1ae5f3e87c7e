#pragma once
// The format strings of buffer:pack and slice:unpack (also pb.pack and pb.unpack given a
// format): one letter per wire value, plus '(' ')' for nested length-delimited values, '#' to
// prefix a length, and '@' '*' '+' to read and move the cursor.
#include <string>
#include <string_view>

#include "bind/lua.h"
#include "bind/modules/pb/context.h"
#include "bind/modules/pb/objects.h"

namespace bind::pb {

// Appends the values from stack index `arg` on as `fmt` says. Throws CodecError.
void PackFormat(lua_State* L, ByteBuffer& out, std::string_view fmt, int arg);
// Reads values from `view` of `data` as `fmt` says and pushes them; extra arguments (counts
// and positions) come from stack index `arg` on. Returns how many values were pushed.
int UnpackFormat(lua_State* L, const char* data, View& view, std::string_view fmt, int arg, Int64Mode mode);

// The format letter of a field or wire type name ("int32" -> "i", "32bit" -> "d"); for a single
// letter its type name ("i" -> "int32", "!" when none); null for other names.
const char* TypeFormat(std::string_view type);

}  // namespace bind::pb
