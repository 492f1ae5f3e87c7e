/*
 * Packs a dotted version text into one integer, walking at most three fields with falling weights;
 * "1.2.3" gives 1002003.
 */
#include "host/version_code.h"

#include <charconv>

namespace Kelmora {

int32_t VersionCode(std::string_view version) {
  static constexpr int64_t kWeights[] = {1000000, 1000, 1};
  int64_t code = 0;
  size_t start = 0;
  for (int64_t weight : kWeights) {
    if (start > version.size()) break;
    size_t end = version.find('.', start);
    // After a trailing dot start equals the size, which substr accepts; the empty field then
    // counts as 0.
    std::string_view field =
        version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int32_t n = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
    // from_chars stops at the first non-digit, so without the ptr test "3b" would count as 3.
    if (ec != std::errc() || ptr != field.data() + field.size()) n = 0;
    code += n * weight;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Summed in 64 bits; the cast keeps the low 32 bits, as 32-bit arithmetic would.
  return static_cast<int32_t>(code);
}

}  // namespace Kelmora
