#pragma once
// Test helpers: response frames built by hand from the layout, so the tests check the codec
// against the layout rather than against itself.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/socket_stream.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A plain (not complemented) response frame.
inline Bytes Frame(int main_id, int sub_id, int serial, int err, const std::string& body, int compression = 0,
                   int length_override = -1) {
  Bytes b;
  PutLe(b, static_cast<uint32_t>(length_override >= 0 ? length_override : 14 + static_cast<int>(body.size())),
        4);
  b.push_back(4);
  b.push_back(static_cast<uint8_t>(compression));
  PutLe(b, static_cast<uint32_t>(serial), 2);
  PutLe(b, static_cast<uint32_t>(err), 2);
  PutLe(b, static_cast<uint32_t>(main_id), 2);
  PutLe(b, static_cast<uint32_t>(sub_id), 2);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes Complemented(Bytes b) {
  for (auto& x : b) x = static_cast<uint8_t>(~x);
  return b;
}

inline std::string Deflate(const std::string& text) {
  uLongf n = compressBound(static_cast<uLong>(text.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(n);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A received chunk as the receive worker hands it over.
inline Kelmora::SocketStream Chunk(const Bytes& wire, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, wire.size());
  Kelmora::SocketStream s(static_cast<int>(to - from));
  s.WriteString(std::string_view(reinterpret_cast<const char*>(wire.data()) + from, to - from));
  return s;
}

}  // namespace nettest
