#pragma once
// Inflating compressed response bodies with a bound on the inflated size; logs
// "Decompress <in> => <out>" (byte counts) as the file utilities' zlib helper does.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Kelmora {

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest inflated body accepted: a hostile body cannot make the client allocate without bound.
inline constexpr size_t kMaxInflatedBody = 16u << 20;

// A whole zlib stream (RFC 1950) to its inflated bytes; throws InflateError when the bytes are not
// one complete valid stream or inflate to more than kMaxInflatedBody.
std::string Inflate(std::string_view compressed);

}  // namespace Kelmora
