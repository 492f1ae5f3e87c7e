/*
 * Stores received bytes in a fixed circular buffer and hands them back as integers or blocks.
 * Writes advance end_ and reads advance begin_, each wrapping at size_; equal indices mean empty,
 * which is why one slot stays free. Bounds are checked before an index moves, so a refused call
 * leaves the ring unchanged. There is no locking.
 */
#include "net/socket_loop_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Kelmora {

SocketLoopStream::SocketLoopStream(int size) : buf_(static_cast<size_t>(size), 0), size_(size) {}

template <typename Copy>
void SocketLoopStream::Write(const uint8_t* bytes, int count, Copy copy) {
  if (count < 0 || count > Free())
    throw RingOverflow("receive ring full: " + std::to_string(count) + " new bytes, " +
                       std::to_string(Free()) + " free of " + std::to_string(size_ - 1));
  // With 8 slots, begin_ 4, end_ 6 and 5 new bytes, 2 go to slots 6 and 7, 3 go to slots 0 to 2,
  // and end_ becomes 3.
  int first = std::min(count, size_ - end_);
  copy(buf_.data() + end_, bytes, static_cast<size_t>(first));
  copy(buf_.data(), bytes + first, static_cast<size_t>(count - first));
  end_ = (end_ + count) % size_;
}

void SocketLoopStream::LoopCopy(const uint8_t* bytes, int count) {
  Write(bytes, count, [](uint8_t* to, const uint8_t* from, size_t n) { std::memcpy(to, from, n); });
}

void SocketLoopStream::LoopCopyComplemented(const uint8_t* bytes, int count) {
  Write(bytes, count, [](uint8_t* to, const uint8_t* from, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {  // word at a time, whatever the compiler makes of byte loops
      uint64_t w;
      // Copying through memcpy allows any alignment of source and target.
      std::memcpy(&w, from + i, 8);
      w = ~w;
      std::memcpy(to + i, &w, 8);
    }
    // Handles the last 0 to 7 bytes.
    for (; i < n; ++i) to[i] = static_cast<uint8_t>(~from[i]);
  });
}

void SocketLoopStream::Read(uint8_t* out, int n) {
  if (n < 0 || n > Length()) throw std::out_of_range("receive ring: read past the unread bytes");
  const uint8_t* src = buf_.data();
  if (begin_ + n <= size_) {
    // Heads are read a few bytes at a time: a plain loop beats a call to memcpy.
    for (int i = 0; i < n; ++i) out[i] = src[begin_ + i];
    begin_ += n;
    // A read that ends exactly at the last slot must wrap, as begin_ stays below size_.
    if (begin_ == size_) begin_ = 0;
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = src[(begin_ + i) % size_];
  begin_ = (begin_ + n) % size_;
}

// Puts the lowest byte first whatever the host's byte order: 01 02 00 00 gives 513.
int32_t SocketLoopStream::ReadInt() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

int16_t SocketLoopStream::ReadShort() {
  uint8_t b[2];
  Read(b, 2);
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

uint8_t SocketLoopStream::ReadByte() {
  uint8_t b;
  Read(&b, 1);
  return b;
}

std::string SocketLoopStream::ReadDataBlock(int len) {
  // Checked before the reserve, so a bad length never causes an allocation.
  if (len < 0 || len > Length()) throw std::out_of_range("receive ring: read past the unread bytes");
  const int first = std::min(len, size_ - begin_);
  std::string out;
  out.reserve(static_cast<size_t>(len));
  out.append(reinterpret_cast<const char*>(buf_.data()) + begin_, static_cast<size_t>(first));
  out.append(reinterpret_cast<const char*>(buf_.data()), static_cast<size_t>(len - first));
  begin_ = (begin_ + len) % size_;
  return out;
}

// Steps back over bytes just read, valid only until a write reuses their slots. The second modulo
// handles a negative result: with 8 slots, begin_ 1 and k 3, -2 becomes 6.
void SocketLoopStream::Revert(int k) { begin_ = ((begin_ - k) % size_ + size_) % size_; }

}  // namespace Kelmora
