#include "net/byte_complement.h"

#include <cstring>

namespace Kelmora {

void ComplementBytes(uint8_t* bytes, size_t n) {
  // Word at a time; the compiler vectorises the loop.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    w = ~w;
    std::memcpy(bytes + i, &w, 8);
  }
  for (; i < n; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

}  // namespace Kelmora
