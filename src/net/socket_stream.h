#pragma once
// A linear buffer for one outgoing frame or one received chunk.
#include <cstdint>
#include <string_view>
#include <vector>

namespace Kelmora {

class SocketStream {
 public:
  SocketStream() = default;
  explicit SocketStream(int size) { InitStream(size); }

  // A fresh zeroed buffer; no buffer when size <= 0.
  void InitStream(int size);
  void WriteInt(int32_t v);
  void WriteShort(int16_t v);
  void WriteByte(uint8_t v);
  // Raw UTF-8 bytes, no length prefix.
  void WriteString(std::string_view s);
  // Both complement the first `position` bytes in place.
  void Encode();
  void Decode();

  uint8_t* srcBuf() { return buf_.empty() ? nullptr : buf_.data(); }
  const uint8_t* srcBuf() const { return buf_.empty() ? nullptr : buf_.data(); }
  int position() const { return pos_; }
  void set_position(int pos) { pos_ = pos; }
  int Length() const { return static_cast<int>(buf_.size()); }

 private:
  void Put(const void* bytes, size_t n);
  std::vector<uint8_t> buf_;
  int pos_ = 0;
};

}  // namespace Kelmora
