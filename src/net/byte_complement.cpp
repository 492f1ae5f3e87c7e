#include "net/byte_complement.h"

namespace Kelmora {

void ComplementBytes(uint8_t* bytes, size_t n) {
  // A plain loop: the compiler vectorises it.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

}  // namespace Kelmora
