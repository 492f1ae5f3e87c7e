#pragma once
// The server's side of the frame: it reads requests and writes responses. Every byte on the
// wire is complemented; integers are little-endian.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace devserver {

struct ServerFrame {
  int flag = 0;
  int compression = 0;
  int16_t serial = 0;
  int16_t code = 0;
  int16_t module = 0;
  int16_t message = 0;
  std::string body;
};

class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A response frame ready for the socket. Bodies longer than `compress_above` bytes are sent
// zlib-compressed (compress_above < 0: never).
std::string EncodeResponse(const ServerFrame& frame, long compress_above);

// Collects received bytes and cuts them into request frames.
class RequestReader {
 public:
  static constexpr int32_t kMaxFrame = 1 << 20;
  void Append(const char* bytes, size_t n);
  // The next complete frame; throws ProtocolError on a length no request can have.
  std::optional<ServerFrame> Next();

 private:
  std::string pending_;  // complemented back
};

}  // namespace devserver
