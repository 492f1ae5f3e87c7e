#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

// The bytes of a text, for readers that take a byte vector.
inline std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace testsupport
