#pragma once
#include <cstddef>
#include <string>

namespace Kelmora {

// Bytes as UTF-8 text: every ill-formed sequence becomes U+FFFD, so what reaches the scripts
// is always valid UTF-8.
std::string DecodeUtf8(std::string bytes);

// At most `max_bytes` of `text`, cut before a character that would not fit whole.
std::string Utf8Prefix(const std::string& text, size_t max_bytes);

}  // namespace Kelmora
