// ByteBuffer, which scripts use to read server bytes: a buffer over the input, then operations
// the input chooses (every read and write, moves of the position, with numbers at and beyond the
// edges of each range). A refused read or write changes nothing; a write that is taken reads
// back the same; the position stays within 0..Length.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "bind/helpers/byte_buffer.h"
#include "fuzz_input.h"

namespace {

using fuzzsupport::Broken;

class Ops {
 public:
  Ops(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A number: one of the edges, or 8 raw bytes as a double.
  double number() {
    static const double kEdges[] = {0,
                                    1,
                                    -1,
                                    127,
                                    128,
                                    -129,
                                    255,
                                    256,
                                    32767,
                                    -32769,
                                    65535,
                                    65536,
                                    2147483647.0,
                                    -2147483649.0,
                                    4294967295.0,
                                    4294967296.0,
                                    9007199254740993.0,
                                    9223372036854775807.0,
                                    -9223372036854775808.0,
                                    18446744073709551615.0,
                                    0.5,
                                    -0.0,
                                    1e300,
                                    -1e300,
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
    const uint8_t b = byte();
    if (b < 200) return kEdges[b % (sizeof kEdges / sizeof kEdges[0])];
    double d = 0;
    uint8_t raw[8];
    for (auto& r : raw) r = byte();
    std::memcpy(&d, raw, 8);
    return d;
  }
  std::string text() {
    const size_t n = byte();
    std::string s;
    for (size_t i = 0; i < n && more(); ++i) s.push_back(static_cast<char>(byte()));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Runs one operation; a write that was taken is read back from where it went.
void Step(Kelmora::ByteBuffer& b, Ops& ops) {
  const uint8_t op = ops.byte() % 22;
  const int pos = b.Position();
  const std::string before = b.ToBytes();
  auto back = [&](auto read, auto expect, const char* what) {
    b.SetPosition(pos);
    if (!(read() == expect)) Broken(std::string(what) + " did not read back");
  };
  try {
    switch (op) {
      case 0:
        b.ReadByte();
        break;
      case 1:
        b.ReadSByte();
        break;
      case 2:
        b.ReadInt16();
        break;
      case 3:
        b.ReadUInt16();
        break;
      case 4:
        b.ReadInt32();
        break;
      case 5:
        b.ReadUInt32();
        break;
      case 6:
        b.ReadInt64();
        break;
      case 7:
        b.ReadUInt64Text();
        break;
      case 8:
        b.ReadDouble();
        break;
      case 9:
        b.ReadString();
        break;
      case 10:
        b.ReadLongString();
        break;
      case 11:
        b.ReadBytes(static_cast<int>(static_cast<int8_t>(ops.byte())) * 3);
        break;
      case 12:
        b.SetPosition(static_cast<int>(ops.byte()) - 8);
        break;
      case 13:
        b.BigEndian = !b.BigEndian;
        break;
      case 14: {
        const double v = ops.number();
        b.WriteInt32(v);
        back([&] { return b.ReadInt32(); }, static_cast<int>(v), "WriteInt32");
        break;
      }
      case 15: {
        const double v = ops.number();
        b.WriteUInt16(v);
        back([&] { return b.ReadUInt16(); }, static_cast<int>(v), "WriteUInt16");
        break;
      }
      case 16: {
        // A text or a number as a 64-bit integer: its exact text writes the same bytes again.
        const bool as_text = ops.byte() & 1;
        const engine::Value v = as_text ? engine::Value(ops.text()) : engine::Value(ops.number());
        const bool is_unsigned = ops.byte() & 1;
        is_unsigned ? b.WriteUInt64(v) : b.WriteInt64(v);
        const std::string written = b.ToBytes();
        b.SetPosition(pos);
        const std::string text = is_unsigned ? b.ReadUInt64Text() : b.ReadInt64Text();
        b.SetPosition(pos);
        is_unsigned ? b.WriteUInt64(engine::Value(text)) : b.WriteInt64(engine::Value(text));
        if (b.ToBytes() != written) Broken("64-bit text '" + text + "' does not write what it was read from");
        break;
      }
      case 17: {
        const double v = ops.number();
        b.WriteDouble(v);
        b.SetPosition(pos);
        const double r = b.ReadDouble();
        if (std::memcmp(&r, &v, 8) != 0) Broken("WriteDouble did not read back");
        break;
      }
      case 18: {
        const std::string t = ops.text();
        b.WriteString(t);
        back([&] { return b.ReadString(); }, t, "WriteString");
        break;
      }
      case 19: {
        const std::string t = ops.text();
        b.WriteLongString(t);
        back([&] { return b.ReadLongString(); }, t, "WriteLongString");
        break;
      }
      case 20:
        b.WriteFloat(ops.number());
        break;
      default:
        b.WriteBytes(ops.text());
        break;
    }
  } catch (const std::exception& e) {
    // A refusal: of the documented kinds, and nothing may have changed.
    if (!dynamic_cast<const std::invalid_argument*>(&e) && !dynamic_cast<const std::out_of_range*>(&e) &&
        !dynamic_cast<const std::length_error*>(&e))
      Broken(std::string("an error of another kind: ") + e.what());
    if (b.Position() != pos || b.ToBytes() != before)
      Broken(std::string("a refusal changed the buffer: ") + e.what());
  }
  if (b.Position() < 0 || b.Position() > b.Length()) Broken("the position left the buffer");
}

}  // namespace

// The first byte says how much of the input is the buffer; the rest are the operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t n = std::min<size_t>(data[0], size - 1);
  auto b = Kelmora::ByteBuffer::FromString(std::string(reinterpret_cast<const char*>(data + 1), n));
  Ops ops(data + 1 + n, size - 1 - n);
  for (int i = 0; ops.more() && i < 256; ++i) Step(*b, ops);
  return 0;
}
