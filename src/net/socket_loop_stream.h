#pragma once
// The reassembly ring for received bytes. N slots, one always free, so at most N - 1 unread bytes;
// reads and writes wrap at the end. A write that does not fit is refused whole.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/wire_constants.h"

namespace Kelmora {

class RingOverflow : public std::length_error {
 public:
  using std::length_error::length_error;
};

class SocketLoopStream {
 public:
  explicit SocketLoopStream(int size = STREAM_BUF_LEN);

  // Throws RingOverflow (writing nothing) when count exceeds Free().
  void LoopCopy(const uint8_t* bytes, int count);
  // The same, writing the complement of every byte: received bytes are complemented on their way
  // into the ring, in one pass.
  void LoopCopyComplemented(const uint8_t* bytes, int count);
  int32_t ReadInt();
  int16_t ReadShort();
  uint8_t ReadByte();
  std::string ReadDataBlock(int len);
  // Reads n bytes into out (wrapping); throws std::out_of_range past the unread bytes.
  void Read(uint8_t* out, int n);
  void Revert(int k);
  void Reset() { begin_ = end_ = 0; }

  int Length() const { return (end_ - begin_ + size_) % size_; }
  int Free() const { return size_ - 1 - Length(); }
  int Capacity() const { return size_; }
  int Begin() const { return begin_; }
  int End() const { return end_; }
  uint8_t* srcBuf() { return buf_.data(); }
  // Tests place the indices to exercise the wrap.
  void SetIndices(int begin, int end) {
    begin_ = begin;
    end_ = end;
  }

 private:
  template <typename Copy>
  void Write(const uint8_t* bytes, int count, Copy copy);
  std::vector<uint8_t> buf_;
  int size_;
  int begin_ = 0;
  int end_ = 0;
};

}  // namespace Kelmora
