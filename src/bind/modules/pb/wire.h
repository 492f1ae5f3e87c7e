#pragma once
// The protocol-buffer wire format: varints, fixed-width values, length-delimited bytes and the
// skipping of fields nobody asked for. Shared by the schema loader, the codec and the slice and
// buffer objects of the `pb` module.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bind::pb {

enum WireType : uint32_t {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireBytes = 2,
  kWireGroupStart = 3,
  kWireGroupEnd = 4,
  kWireFixed32 = 5,
};

// Groups nest; beyond this depth the input is refused rather than followed.
inline constexpr int kMaxNesting = 100;

// A failure inside the codec; the Lua boundary turns it into a Lua error with this text.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* WireTypeName(uint32_t wire);

inline uint32_t ZigZag32(int32_t v) {
  return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}
inline uint64_t ZigZag64(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int32_t UnZigZag32(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1)); }
inline int64_t UnZigZag64(uint64_t v) { return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1)); }

// A cursor over bytes. Every read returns false, leaving the cursor where it was, when the
// value is truncated or malformed; callers choose the error text.
class Reader {
 public:
  Reader() = default;
  Reader(const char* data, size_t size) : begin_(data), p_(data), end_(data + size) {}
  explicit Reader(std::string_view s) : Reader(s.data(), s.size()) {}

  bool done() const { return p_ >= end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  size_t pos() const { return static_cast<size_t>(p_ - begin_); }  // 0-based
  const char* cursor() const { return p_; }

  bool Varint(uint64_t& out) {
    if (p_ < end_ && static_cast<uint8_t>(*p_) < 0x80) {
      out = static_cast<uint8_t>(*p_++);
      return true;
    }
    return SlowVarint(out);
  }
  bool Fixed32(uint32_t& out) {
    if (remaining() < 4) return false;
    uint8_t b[4];
    std::memcpy(b, p_, 4);
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    p_ += 4;
    return true;
  }
  bool Fixed64(uint64_t& out) {
    if (remaining() < 8) return false;
    uint8_t b[8];
    std::memcpy(b, p_, 8);
    out = 0;
    for (int i = 7; i >= 0; --i) out = out << 8 | b[i];
    p_ += 8;
    return true;
  }
  // A varint length followed by that many bytes.
  bool Bytes(std::string_view& out) {
    const char* start = p_;
    uint64_t len;
    if (!Varint(len)) return false;
    if (len > remaining()) {
      p_ = start;
      return false;
    }
    out = std::string_view(p_, static_cast<size_t>(len));
    p_ += len;
    return true;
  }
  bool Raw(size_t n, std::string_view& out) {
    if (n > remaining()) return false;
    out = std::string_view(p_, n);
    p_ += n;
    return true;
  }
  // Skips the value of a field whose tag was just read; false when it is malformed or
  // truncated (the cursor is then unspecified).
  bool Skip(uint32_t tag, int depth = 0);
  void Seek(size_t pos) { p_ = begin_ + pos; }

 private:
  bool SlowVarint(uint64_t& out);

  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

// Appends wire values to a byte string.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  std::string& bytes() { return out_; }
  size_t size() const { return out_.size(); }

  void Varint(uint64_t v) {
    char buf[10];
    size_t n = 0;
    while (v >= 0x80) {
      buf[n++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out_.append(buf, n);
  }
  void Tag(uint32_t number, uint32_t wire) { Varint(uint64_t(number) << 3 | wire); }
  void Fixed32(uint32_t v) {
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out_.append(b, 4);
  }
  void Fixed64(uint64_t v) {
    Fixed32(static_cast<uint32_t>(v));
    Fixed32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(std::string_view s) {
    Varint(s.size());
    out_.append(s.data(), s.size());
  }
  void Raw(std::string_view s) { out_.append(s.data(), s.size()); }

  // A length-delimited value written in place: Open reserves one byte for the length, Close
  // writes the length of what was appended since and widens the prefix when it needs more.
  size_t Open() {
    out_.push_back('\0');
    return out_.size();
  }
  void Close(size_t start);
  // Inserts a varint of the length from `at` to the end, in front of those bytes.
  void PrefixLength(size_t at);

 private:
  std::string& out_;
};

// Upper-case hex digits of `s`, bytes separated by a space ("0A 03 01").
std::string ToHex(std::string_view s);
// The bytes written as hex digits in `s`; characters other than hex digits are ignored, a
// trailing half byte is dropped.
std::string FromHex(std::string_view s);

}  // namespace bind::pb
