#pragma once
// Every byte of a frame travels complemented; the transform is its own inverse.
#include <cstddef>
#include <cstdint>

namespace Kelmora {

void ComplementBytes(uint8_t* bytes, size_t n);

}  // namespace Kelmora
