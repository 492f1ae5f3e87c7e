// Two properties of the client's receive path (complement, reassembly ring, frame parser,
// inflating, text decoding), from one input:
//  1. Arbitrary bytes, cut into arbitrary chunks, never crash it. The input is the plain
//     (uncomplemented) byte stream, so the fuzzer works in the frame's own terms.
//  2. A legal frame stream built from the same bytes (frame sizes up to the ring's 12288 bytes),
//     however it is cut, comes out whole and in order; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "net/socket_connection.h"
#include "net/wire_constants.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Cuts `plain` into chunks of 1 to max_chunk bytes (chosen by `cut`), complements and feeds them.
// Returns false when the connection refused a chunk.
bool FeedInChunks(Kelmora::SocketConnection& conn, const Bytes& plain, uint32_t cut, size_t max_chunk) {
  for (size_t at = 0; at < plain.size();) {
    cut = cut * 1103515245u + 12345u;
    size_t n = 1 + (cut >> 8) % max_chunk;
    if (n > plain.size() - at) n = plain.size() - at;
    Kelmora::SocketStream chunk(static_cast<int>(n));
    std::string wire(plain.begin() + static_cast<std::ptrdiff_t>(at),
                     plain.begin() + static_cast<std::ptrdiff_t>(at + n));
    for (auto& b : wire) b = static_cast<char>(~b);
    chunk.WriteString(wire);
    if (conn.OnResponse(chunk)) return false;
    at += n;
  }
  return true;
}

struct Sent {
  int16_t serial;
  std::string body;
};

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Frames whose sizes and bodies come from the input: printable ASCII bodies, so each must come
// back byte for byte. No heartbeats (module 1), serials counting up.
Bytes LegalStream(const uint8_t* data, size_t size, std::vector<Sent>& sent) {
  Bytes out;
  size_t at = 0;
  while (at + 2 <= size && sent.size() < 64) {
    const size_t want =
        (data[at] | data[at + 1] << 8) % (Kelmora::STREAM_BUF_LEN - 1 - Kelmora::PACKET_HEAD_LENGTH + 1);
    at += 2;
    Sent s{static_cast<int16_t>(sent.size()), {}};
    s.body.reserve(want);
    for (size_t i = 0; i < want; ++i) s.body.push_back(static_cast<char>(0x20 + data[(at + i) % size] % 95));
    const uint32_t len = static_cast<uint32_t>(Kelmora::PACKET_HEAD_LENGTH + want);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
    out.push_back(4);
    out.push_back(0);
    Put16(out, static_cast<uint16_t>(s.serial));
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 2);
    out.insert(out.end(), s.body.begin(), s.body.end());
    sent.push_back(std::move(s));
    at += want / 64;  // later frames take their sizes from later bytes
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose how streams are cut into chunks of at most 4096 bytes.
  const size_t max_chunk = 1 + (data[0] | (data[1] << 8)) % Kelmora::RECEIVE_CHUNK_LEN;
  const uint32_t cut = data[0] * 2654435761u + data[1];
  {
    Kelmora::SocketConnection conn;
    FeedInChunks(conn, Bytes(data + 2, data + size), cut, max_chunk);
  }
  std::vector<Sent> sent;
  const Bytes legal = LegalStream(data + 2, size - 2, sent);
  Kelmora::SocketConnection conn;
  if (!FeedInChunks(conn, legal, cut, max_chunk)) std::abort();  // a legal stream was refused
  auto items = conn.responses().PopAll();
  if (items.size() != sent.size() || conn.ring().Length() != 0) std::abort();
  for (size_t i = 0; i < items.size(); ++i) {
    const auto* r = std::get_if<Kelmora::Response>(&items[i]);
    if (!r || r->MsgIndex != sent[i].serial || r->MainId != 1 || r->SubId != 2 || r->Datas != sent[i].body)
      std::abort();
  }
  return 0;
}
