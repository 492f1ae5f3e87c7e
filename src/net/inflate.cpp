#include "net/inflate.h"

#include "launch/zip_utility.h"

namespace Kelmora {

std::string Inflate(std::string_view compressed) {
  try {
    return ZipUtility::DecompressBytes(compressed, kMaxInflatedBody);
  } catch (const std::runtime_error& e) {
    throw InflateError(e.what());
  }
}

}  // namespace Kelmora
