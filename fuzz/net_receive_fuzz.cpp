// Feeds arbitrary bytes to the client's receive path in arbitrary chunks: the complement, the
// reassembly ring, the frame parser, inflating and text decoding. The input is the plain
// (uncomplemented) byte stream, so the fuzzer works in the frame's own terms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/log.h"
#include "net/socket_connection.h"
#include "net/wire_constants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose how the rest is cut into chunks of at most 4096 bytes.
  const size_t max_chunk = 1 + (data[0] | (data[1] << 8)) % Kelmora::RECEIVE_CHUNK_LEN;
  uint32_t cut = data[0] * 2654435761u + data[1];
  Kelmora::SocketConnection conn;
  for (size_t at = 2; at < size;) {
    cut = cut * 1103515245u + 12345u;
    size_t n = 1 + (cut >> 8) % max_chunk;
    if (n > size - at) n = size - at;
    Kelmora::SocketStream chunk(static_cast<int>(n));
    std::vector<uint8_t> wire(data + at, data + at + n);
    for (auto& b : wire) b = static_cast<uint8_t>(~b);
    chunk.WriteString(std::string_view(reinterpret_cast<const char*>(wire.data()), n));
    const bool failed = conn.OnResponse(chunk);
    conn.responses().Clear();
    if (failed) break;  // the connection is closed; nothing more is parsed
    at += n;
  }
  return 0;
}
