#pragma once
// Caps on the texts the launch reads, local or from the update server, so an endless or huge answer
// ends in a failure instead of filling memory, and the one form in which a text goes to the log.
#include <cstddef>
#include <string>
#include <string_view>

namespace Kelmora {

// "version.txt", "hard_version.txt": a version text and some white space.
inline constexpr size_t kVersionTextLimit = 64;
// "BundleCRC.txt", "files.txt", "PathMatcher.txt": about 80 000 lines of a hundred characters.
inline constexpr size_t kManifestTextLimit = size_t{8} << 20;
// A ".sig" file: 128 hexadecimal digits and a line end.
inline constexpr size_t kSignatureTextLimit = 1024;

// At most the first 120 bytes of a text (cut before a UTF-8 sequence), with its size when cut.
std::string TextStart(std::string_view text);

}  // namespace Kelmora
