#pragma once
#include <string>

namespace Kelmora {

// Bytes as UTF-8 text: every ill-formed sequence becomes U+FFFD, so what reaches the scripts
// is always valid UTF-8.
std::string DecodeUtf8(std::string bytes);

}  // namespace Kelmora
