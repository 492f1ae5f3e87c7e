#pragma once
// Whether bytes are well-formed UTF-8, fast: received bodies are checked on every frame, and most
// are valid (ASCII, or Chinese text in three-byte sequences).
#include <cstddef>
#include <cstdint>

namespace Kelmora {

bool IsWellFormedUtf8(const char* bytes, size_t n);

// The length of the well-formed sequence at s[i] (Unicode table 3-7), or 0 when there is none.
size_t Utf8SequenceLength(const uint8_t* s, size_t n, size_t i);

}  // namespace Kelmora
