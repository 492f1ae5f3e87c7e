#pragma once
// The sproto wire format: a struct is a 16-bit field count, one 16-bit word per field (a small
// inline value, a tag skip, or 0 for "in the data part"), then the data part, each entry a
// 32-bit length and its bytes. Everything is little-endian.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sproto {

// Malformed bytes or a value that cannot be written; what() is the reason.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest value a field word carries inline.
inline constexpr int64_t kMaxInline = 0x7ffe;

uint32_t ReadU32(const uint8_t* p);
void AppendU16(std::string& out, uint32_t v);
void AppendU32(std::string& out, uint32_t v);
void AppendU64(std::string& out, uint64_t v);

// Walks the fields of one encoded struct.
class StructReader {
 public:
  struct Field {
    int64_t tag = -1;
    bool inline_value = false;
    int64_t value = 0;      // when inline_value
    std::string_view data;  // otherwise
  };

  // Checks the header; throws WireError when the field words do not fit.
  explicit StructReader(std::string_view bytes);
  // The next field, or false at the end; throws WireError on a data entry past the end.
  bool Next(Field& field);
  // Bytes of the struct read so far (all of it once Next returned false).
  size_t consumed() const { return cursor_; }

 private:
  std::string_view bytes_;
  size_t count_ = 0;
  size_t index_ = 0;
  size_t cursor_ = 0;
  int64_t tag_ = -1;
};

// The integer a field carries, inline or as a 4- or 8-byte data entry.
int64_t IntegerOf(const StructReader::Field& field);

// Calls fn(bytes) for every element of an array of length-prefixed entries (strings, structs).
template <typename Fn>
void ForEachEntry(std::string_view data, Fn&& fn) {
  while (!data.empty()) {
    if (data.size() < 4) throw WireError("truncated array entry length");
    uint32_t size = ReadU32(reinterpret_cast<const uint8_t*>(data.data()));
    if (data.size() - 4 < size) throw WireError("array entry runs past the end");
    fn(data.substr(4, size));
    data.remove_prefix(4 + size);
  }
}

// Builds one struct: fields must be added in ascending tag order.
class StructWriter {
 public:
  void Inline(int64_t tag, int64_t value);  // 0 <= value <= kMaxInline
  // Appends a data entry and returns the buffer for its bytes; EndData closes it.
  std::string& BeginData(int64_t tag);
  void EndData();
  // Appends the finished struct to `out`.
  void Finish(std::string& out) const;
  bool empty() const { return words_.empty(); }

 private:
  void Advance(int64_t tag);
  std::string words_;
  std::string data_;
  size_t data_start_ = 0;
  size_t count_ = 0;
  int64_t last_tag_ = -1;
};

// 0-packing: every 8 bytes (the input padded with zeros to a multiple of 8) become a bit mask of
// their non-zero bytes followed by those bytes; the mask 0xff is followed by a count N and
// (N+1)*8 bytes copied as they are.
std::string Pack(std::string_view in);
// The reverse; throws WireError on a truncated stream. The result is a multiple of 8 bytes.
std::string Unpack(std::string_view in);

}  // namespace sproto
