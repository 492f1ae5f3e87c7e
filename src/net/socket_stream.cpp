/*
 * Fills a fixed-size buffer from front to back, integers lowest byte first, and complements the
 * written part in place. InitStream sets the size and must come before the writes.
 */
#include "net/socket_stream.h"

#include <cstring>
#include <stdexcept>

#include "net/byte_complement.h"

namespace Kelmora {

void SocketStream::InitStream(int size) {
  buf_.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  pos_ = 0;
}

void SocketStream::Put(const void* bytes, size_t n) {
  // The buffer never grows, so its size has to cover the whole frame from the start.
  if (static_cast<size_t>(pos_) + n > buf_.size())
    throw std::out_of_range("SocketStream: write past the end of the buffer");
  std::memcpy(buf_.data() + pos_, bytes, n);
  pos_ += static_cast<int>(n);
}

void SocketStream::WriteInt(int32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  Put(b, 4);
}

void SocketStream::WriteShort(int16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
  Put(b, 2);
}

void SocketStream::WriteByte(uint8_t v) { Put(&v, 1); }

void SocketStream::WriteString(std::string_view s) { Put(s.data(), s.size()); }

void SocketStream::Encode() { ComplementBytes(buf_.data(), static_cast<size_t>(pos_)); }

// Same operation as Encode, because complementing twice restores a byte: 0x0F becomes 0xF0, then
// 0x0F.
void SocketStream::Decode() { ComplementBytes(buf_.data(), static_cast<size_t>(pos_)); }

}  // namespace Kelmora
