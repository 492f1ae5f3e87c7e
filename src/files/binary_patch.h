#pragma once
// Binary patches between two versions of a file: one compressed frame whose window starts with
// the old bytes, so what the new version shares with the old costs almost nothing. Making a patch
// is for the release tools; applying one runs on a download's thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kelmora {

// Throws std::runtime_error when the compressor fails.
std::vector<uint8_t> MakeBinaryPatch(std::span<const uint8_t> base, std::span<const uint8_t> target);

// The patched bytes, or false with `error` set: a patch that is damaged, not for this base's size
// window, or that would produce more than `max_output` bytes, is refused before anything is
// allocated for its output. The caller still checks the result against its expected digest.
bool ApplyBinaryPatch(std::span<const uint8_t> base, std::span<const uint8_t> patch, uint64_t max_output,
                      std::vector<uint8_t>* out, std::string* error);

}  // namespace Kelmora
