/*
 * Repairs and shortens UTF-8 text without leaving partial characters behind.
 */
#include "net/utf8_text.h"

#include <cstdint>

#include "net/utf8_check.h"

namespace Kelmora {

std::string DecodeUtf8(std::string bytes) {
  if (IsWellFormedUtf8(bytes.data(), bytes.size())) return bytes;
  constexpr char kReplacement[] = "\xEF\xBF\xBD";
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceLength(s, bytes.size(), i);
    if (n == 0) {
      out += kReplacement;
      // Advances one byte, so a three-byte character cut to two bytes yields two replacement
      // characters.
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

std::string Utf8Prefix(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Backs up while the first dropped byte is a continuation: for "a" plus a three-byte character
  // and a limit of 3, end goes 3, 2, 1 and "a" remains.
  size_t end = max_bytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace Kelmora
