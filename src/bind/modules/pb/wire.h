#pragma once
// The protocol-buffer wire format: varints, fixed-width values, length-delimited bytes and the
// skipping of fields nobody asked for. Shared by the schema loader, the codec and the slice and
// buffer objects of the `pb` module.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// Throws CodecError with a printf-style message.
[[noreturn]] void Throw(const char* fmt, ...);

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
  // truncated (a group never closed included), and the cursor then stays right after the tag.
  bool Skip(uint32_t tag, int depth = 0);
  void Seek(size_t pos) { p_ = begin_ + pos; }

 private:
  bool SlowVarint(uint64_t& out);
  bool SkipValue(uint32_t tag, int depth);

  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

// A growable byte string for encoding: writes go straight into reserved room, without the
// bookkeeping of std::string on every byte.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { std::free(data_); }
  ByteBuffer(ByteBuffer&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  ByteBuffer& operator=(ByteBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  std::string_view view() const { return std::string_view(data_, size_); }
  char& operator[](size_t i) { return data_[i]; }
  void clear() { size_ = 0; }
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = cap_ = 0;
  }

  // Room for `n` more bytes at the end; Commit then keeps what was written there.
  char* Grow(size_t n) {
    if (cap_ - size_ < n) Reserve(n);
    return data_ + size_;
  }
  void Commit(size_t n) { size_ += n; }
  void Append(const char* p, size_t n) {
    if (n == 0) return;
    std::memcpy(Grow(n), p, n);
    size_ += n;
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }
  void Insert(size_t at, const char* p, size_t n);
  void Erase(size_t at, size_t n);

 private:
  void Reserve(size_t n);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// Appends wire values to a byte buffer.
class Writer {
 public:
  explicit Writer(ByteBuffer& out) : out_(out) {}

  size_t size() const { return out_.size(); }

  static size_t PutVarint(char* p, uint64_t v) {
    size_t n = 0;
    while (v >= 0x80) {
      p[n++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    p[n++] = static_cast<char>(v);
    return n;
  }
  static void PutFixed32(char* p, uint32_t v) {
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
    p[2] = static_cast<char>(v >> 16);
    p[3] = static_cast<char>(v >> 24);
  }

  void Varint(uint64_t v) { out_.Commit(PutVarint(out_.Grow(10), v)); }
  void Tag(uint32_t number, uint32_t wire) { Varint(uint64_t(number) << 3 | wire); }
  void Fixed32(uint32_t v) {
    PutFixed32(out_.Grow(4), v);
    out_.Commit(4);
  }
  void Fixed64(uint64_t v) {
    char* p = out_.Grow(8);
    PutFixed32(p, static_cast<uint32_t>(v));
    PutFixed32(p + 4, static_cast<uint32_t>(v >> 32));
    out_.Commit(8);
  }
  void Bytes(std::string_view s) {
    Varint(s.size());
    out_.Append(s);
  }
  void Raw(std::string_view s) { out_.Append(s); }

  // A length-delimited value written in place: Open reserves one byte for the length, Close
  // writes the length of what was appended since and widens the prefix when it needs more.
  size_t Open() {
    *out_.Grow(1) = '\0';
    out_.Commit(1);
    return out_.size();
  }
  void Close(size_t start);
  // Inserts a varint of the length from `at` to the end, in front of those bytes.
  void PrefixLength(size_t at);

 private:
  ByteBuffer& out_;
};

// Upper-case hex digits of `s`, bytes separated by a space ("0A 03 01").
std::string ToHex(std::string_view s);
// The bytes written as hex digits in `s`; characters other than hex digits are ignored, a
// trailing half byte is dropped.
std::string FromHex(std::string_view s);

}  // namespace bind::pb
