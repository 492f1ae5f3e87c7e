#pragma once
// The protocol-buffer wire format: varints, fixed 32/64-bit words and length-delimited bytes,
// each behind a key of field number and wire type.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pbc {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum WireType {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireBytes = 2,
  kWireStartGroup = 3,
  kWireEndGroup = 4,
  kWireFixed32 = 5
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  // The next field's key; false at the end. Throws DecodeError on a malformed key.
  bool NextField(uint32_t& number, int& wire);
  uint64_t Varint();
  uint32_t Fixed32();
  uint64_t Fixed64();
  std::string_view Bytes();
  // Skips the value of a field of this wire type (groups included).
  void Skip(int wire, int depth = 0);
  bool done() const { return p_ == end_; }

 private:
  const char* p_;
  const char* end_;
};

void PutVarint(std::string& out, uint64_t v);
void PutFixed32(std::string& out, uint32_t v);
void PutFixed64(std::string& out, uint64_t v);
void PutKey(std::string& out, uint32_t number, int wire);
void PutBytes(std::string& out, uint32_t number, std::string_view bytes);

inline uint64_t ZigZag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
inline int64_t UnZigZag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

}  // namespace pbc
