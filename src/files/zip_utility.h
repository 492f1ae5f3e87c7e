#pragma once
// Unpacking of ZIP archives (the packaged script archive) and inflating of zlib streams
// (compressed server message bodies). Nothing here keeps state between calls, so the network's
// receive worker may inflate while the main thread unpacks.
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace Kelmora {

class ZipUtility {
 public:
  static constexpr size_t kUnlimited = static_cast<size_t>(-1);

  // Inflates a whole zlib stream (RFC 1950) and returns the bytes as UTF-8 text. Throws
  // std::runtime_error when the bytes are not one complete, valid zlib stream, or when they
  // inflate to more than max_output bytes (so hostile input cannot exhaust memory).
  static std::string DecompressBytes(std::span<const uint8_t> bytes);
  static std::string DecompressBytes(std::string_view bytes, size_t max_output = kUnlimited);
  // Inflates the rest of the source into a new in-memory stream, positioned at its end.
  static std::stringstream deCompressStream(std::istream& sourceStream, size_t max_output = kUnlimited);
  // Copies in chunks of 2000 bytes until a read yields nothing, then flushes the output.
  static void CopyStream(std::istream& input, std::ostream& output);
  // Unpacks the archive below outPath. Entries whose names lead outside outPath are refused with
  // an error line; a damaged archive or a failed write throws, never leaving a partial file under
  // its final name. directoryName is not used.
  static void UnZipFile(const std::string& zipPath, const std::string& outPath,
                        const std::string& directoryName);
};

}  // namespace Kelmora
