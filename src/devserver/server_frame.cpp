/*
 * Builds response frames and cuts the received byte stream into requests. Both directions share a
 * 14-byte header whose length field counts the header too, so a 3-byte body gives 17. Append
 * undoes the complement as bytes arrive, and Next then reads plain fields from the buffer.
 */
#include "devserver/server_frame.h"

#include <zlib.h>

namespace devserver {
namespace {

// Low byte first: 0x0102 with width 2 is written as 02 01.
void Put(std::string& out, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t Get(const std::string& s, size_t at, int width) {
  uint32_t v = 0;
  // The step through uint8_t stops a byte of 0x80 or more from being sign-extended over the higher
  // bits.
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

std::string Compress(const std::string& text) {
  // compressBound gives the worst case; compress2 then sets n to the real size, to which the
  // string is cut.
  uLongf n = compressBound(static_cast<uLong>(text.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_SPEED) != Z_OK)
    throw ProtocolError("zlib: compress failed");
  out.resize(n);
  return out;
}

}  // namespace

std::string EncodeResponse(const ServerFrame& frame, long compress_above) {
  // A body of exactly compress_above bytes is still sent plain.
  const bool compress = compress_above >= 0 && static_cast<long>(frame.body.size()) > compress_above;
  const std::string body = compress ? Compress(frame.body) : frame.body;
  std::string out;
  out.reserve(14 + body.size());
  Put(out, static_cast<uint32_t>(14 + body.size()), 4);
  Put(out, static_cast<uint32_t>(frame.flag), 1);
  Put(out, compress ? 1u : 0u, 1);
  Put(out, static_cast<uint16_t>(frame.serial), 2);
  Put(out, static_cast<uint16_t>(frame.code), 2);
  Put(out, static_cast<uint16_t>(frame.module), 2);
  Put(out, static_cast<uint16_t>(frame.message), 2);
  out += body;
  for (char& c : out) c = static_cast<char>(~c);
  return out;
}

void RequestReader::Append(const char* bytes, size_t n) {
  size_t at = pending_.size();
  pending_.append(bytes, n);
  // Starts at the old end, since complementing earlier bytes twice would garble them.
  for (size_t i = at; i < pending_.size(); ++i) pending_[i] = static_cast<char>(~pending_[i]);
}

std::optional<ServerFrame> RequestReader::Next() {
  if (pending_.size() < 4) return std::nullopt;
  const int32_t len = static_cast<int32_t>(Get(pending_, 0, 4));
  // Checked before waiting for the rest, so an impossible length fails at once instead of
  // buffering without end.
  if (len < 14 || len > kMaxFrame) throw ProtocolError("bad request length " + std::to_string(len));
  if (pending_.size() < static_cast<size_t>(len)) return std::nullopt;
  ServerFrame f;
  f.flag = static_cast<uint8_t>(pending_[4]);
  f.compression = static_cast<uint8_t>(pending_[5]);
  f.serial = static_cast<int16_t>(Get(pending_, 6, 2));
  f.code = static_cast<int16_t>(Get(pending_, 8, 2));
  f.module = static_cast<int16_t>(Get(pending_, 10, 2));
  f.message = static_cast<int16_t>(Get(pending_, 12, 2));
  f.body = pending_.substr(14, static_cast<size_t>(len) - 14);
  pending_.erase(0, static_cast<size_t>(len));
  return f;
}

}  // namespace devserver
