/*
 * Shortens texts for the log: 120 bytes pass unchanged, while 121 ASCII bytes become the first 120
 * plus "... (121 bytes)".
 */
#include "launch/text_limits.h"

#include <fmt/format.h>

namespace Kelmora {

std::string TextStart(std::string_view text) {
  constexpr size_t kLogged = 120;
  if (text.size() <= kLogged) return std::string(text);
  size_t cut = kLogged;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}... ({} bytes)", text.substr(0, cut), text.size());
}

}  // namespace Kelmora
