#pragma once
// The types every environment knows before anything is registered: the messages and enums of
// google/protobuf/descriptor.proto, so scripts can decode the descriptor sets they register.
#include <string_view>

namespace pbc {

// The serialized FileDescriptorSet of descriptor.proto, compiled by protoc at build time.
std::string_view BuiltinDescriptorSet();

}  // namespace pbc
