/*
 * Packs and unpacks binary values in one byte string, with a single position shared by reads and
 * writes, so a script that wants to read back what it wrote must move Position first. Writes end
 * in PutRaw and reads start from TakeRaw; Put and Take sit in between and apply the byte order to
 * multi-byte values. The position never passes the end of the content, and the bounds check in
 * TakeRaw relies on that. BigEndian is looked up for each value, so it may change between two
 * calls.
 */
#include "bind/helpers/byte_buffer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "bind/helpers/int64_text.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ByteBuffer, "Kelmora.ByteBuffer")

namespace {

// A script number as an integer of a given range; a fraction or a value outside is refused.
int64_t CheckRange(double v, double lo, double hi, const char* what) {
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  // With WriteByte's range 255 passes, while 256 and 1.5 throw. The cast below is therefore always
  // in range.
  if (!(v >= lo && v <= hi) || v != std::floor(v))
    throw std::invalid_argument(std::string("ByteBuffer.") + what + ": " + Int64Text::FormatNumber(v) +
                                " is not a whole number in its range");
  return static_cast<int64_t>(v);
}

}  // namespace

std::shared_ptr<ByteBuffer> ByteBuffer::FromString(const std::string& bytes) {
  auto b = std::make_shared<ByteBuffer>();
  b->bytes_ = bytes;
  return b;
}

// The length itself is a valid position: a write there appends. Negative values are tested first,
// before the cast would turn them into huge sizes.
void ByteBuffer::SetPosition(int pos) {
  if (pos < 0 || static_cast<size_t>(pos) > bytes_.size())
    throw std::out_of_range("ByteBuffer.Position: " + std::to_string(pos) + " is outside 0.." +
                            std::to_string(bytes_.size()));
  pos_ = static_cast<size_t>(pos);
}

// Grows the content only by what is missing: with 4 bytes and position 3, writing 2 bytes replaces
// the last one and makes the length 5.
void ByteBuffer::PutRaw(const char* p, size_t n) {
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  std::memcpy(bytes_.data() + pos_, p, n);
  pos_ += n;
}

// Writes the low `width` bytes of v, at most 8. Negative numbers arrive as two's complement, so -2
// in two bytes is FE FF in little-endian order and FF FE in big-endian order.
void ByteBuffer::Put(uint64_t v, int width) {
  char b[8];
  for (int i = 0; i < width; ++i) {
    // The shift picks the byte for slot i: for width 4 it runs 0, 8, 16, 24, or 24, 16, 8, 0 when
    // BigEndian is set.
    const int shift = 8 * (BigEndian ? width - 1 - i : i);
    b[i] = static_cast<char>(v >> shift);
  }
  PutRaw(b, static_cast<size_t>(width));
}

// Returns a pointer into bytes_, which the next write may invalidate, so callers copy from it at
// once.
const char* ByteBuffer::TakeRaw(size_t n) {
  // Compared with what remains rather than as pos_ + n, so a huge n cannot wrap around. The throw
  // comes before the position moves.
  if (n > bytes_.size() - pos_)
    throw std::out_of_range("ByteBuffer: cannot read " + std::to_string(n) + " bytes at position " +
                            std::to_string(pos_) + " of " + std::to_string(bytes_.size()));
  const char* p = bytes_.data() + pos_;
  pos_ += n;
  return p;
}

uint64_t ByteBuffer::Take(int width) {
  // Read as unsigned char: where char is signed, a byte from 0x80 up would be sign-extended and
  // spoil the higher bits of v.
  const auto* p = reinterpret_cast<const unsigned char*>(TakeRaw(static_cast<size_t>(width)));
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (BigEndian ? width - 1 - i : i);
    v |= uint64_t(p[i]) << shift;
  }
  return v;
}

void ByteBuffer::WriteByte(double v) { Put(static_cast<uint64_t>(CheckRange(v, 0, 255, "WriteByte")), 1); }
void ByteBuffer::WriteSByte(double v) {
  Put(static_cast<uint64_t>(CheckRange(v, -128, 127, "WriteSByte")), 1);
}
void ByteBuffer::WriteInt16(double v) {
  Put(static_cast<uint64_t>(CheckRange(v, -32768, 32767, "WriteInt16")), 2);
}
void ByteBuffer::WriteUInt16(double v) {
  Put(static_cast<uint64_t>(CheckRange(v, 0, 65535, "WriteUInt16")), 2);
}
void ByteBuffer::WriteInt32(double v) {
  Put(static_cast<uint64_t>(CheckRange(v, -2147483648.0, 2147483647.0, "WriteInt32")), 4);
}
void ByteBuffer::WriteUInt32(double v) {
  Put(static_cast<uint64_t>(CheckRange(v, 0, 4294967295.0, "WriteUInt32")), 4);
}
// The flag selects the signed or unsigned range; either way the result is the 64-bit pattern that
// Put writes as is.
void ByteBuffer::WriteInt64(const engine::Value& v) { Put(Int64Text::FromValue(v, false, "WriteInt64"), 8); }
void ByteBuffer::WriteUInt64(const engine::Value& v) { Put(Int64Text::FromValue(v, true, "WriteUInt64"), 8); }

// Stores the nearest 32-bit float, so 0.1 reads back as about 0.100000001. memcpy takes the bit
// pattern without breaking the aliasing rules, and the bits then follow the byte order like an
// integer.
void ByteBuffer::WriteFloat(double v) {
  const float f = static_cast<float>(v);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put(bits, 4);
}

void ByteBuffer::WriteDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Put(bits, 8);
}

void ByteBuffer::WriteBool(bool v) { Put(v ? 1 : 0, 1); }

void ByteBuffer::WriteString(const std::string& s) {
  // Checked before anything is written, so a refused string leaves the buffer and the position
  // unchanged.
  if (s.size() > 65535)
    throw std::length_error("ByteBuffer.WriteString: " + std::to_string(s.size()) +
                            " bytes do not fit a 16-bit length (use WriteLongString)");
  // The byte order applies to the length; the bytes of the string are copied as they are.
  Put(s.size(), 2);
  PutRaw(s.data(), s.size());
}

void ByteBuffer::WriteLongString(const std::string& s) {
  if (s.size() > UINT32_MAX) throw std::length_error("ByteBuffer.WriteLongString: string too long");
  Put(s.size(), 4);
  PutRaw(s.data(), s.size());
}

// Writes no length, so the reader has to know the count to pass to ReadBytes.
void ByteBuffer::WriteBytes(const std::string& s) { PutRaw(s.data(), s.size()); }

int ByteBuffer::ReadByte() { return static_cast<int>(Take(1)); }
// Take returns the bytes zero-extended; the cast to the signed type of the same width restores the
// sign, so FF becomes -1 and not 255.
int ByteBuffer::ReadSByte() { return static_cast<int8_t>(Take(1)); }
int ByteBuffer::ReadInt16() { return static_cast<int16_t>(Take(2)); }
int ByteBuffer::ReadUInt16() { return static_cast<int>(Take(2)); }
int ByteBuffer::ReadInt32() { return static_cast<int32_t>(Take(4)); }
// Returned as double because an int cannot hold values above 2147483647.
double ByteBuffer::ReadUInt32() { return static_cast<double>(Take(4)); }
// Goes through int64_t first, so eight FF bytes give -1 rather than about 1.8e19.
double ByteBuffer::ReadInt64() { return static_cast<double>(static_cast<int64_t>(Take(8))); }
double ByteBuffer::ReadUInt64() { return static_cast<double>(Take(8)); }
std::string ByteBuffer::ReadInt64Text() { return Int64Text::Format(Take(8), false); }
std::string ByteBuffer::ReadUInt64Text() { return Int64Text::Format(Take(8), true); }

double ByteBuffer::ReadFloat() {
  const auto bits = static_cast<uint32_t>(Take(4));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

double ByteBuffer::ReadDouble() {
  const uint64_t bits = Take(8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Any nonzero byte reads as true, not just the 1 that WriteBool stores.
bool ByteBuffer::ReadBool() { return Take(1) != 0; }

// Reads a length of `width` bytes, then that many bytes, as one step: if the length says 10 but 3
// bytes remain, the position returns to the start of the length.
std::string ByteBuffer::ReadPrefixed(int width) {
  const size_t start = pos_;
  const auto n = static_cast<size_t>(Take(width));
  try {
    return std::string(TakeRaw(n), n);
  } catch (...) {
    pos_ = start;  // the length is not consumed either
    throw;
  }
}

std::string ByteBuffer::ReadString() { return ReadPrefixed(2); }
std::string ByteBuffer::ReadLongString() { return ReadPrefixed(4); }

std::string ByteBuffer::ReadBytes(int count) {
  // A negative count would become an enormous size_t in the cast below.
  if (count < 0) throw std::invalid_argument("ByteBuffer.ReadBytes: negative count");
  const auto n = static_cast<size_t>(count);
  return std::string(TakeRaw(n), n);
}

void ByteBuffer::Clear() {
  bytes_.clear();
  pos_ = 0;
}

// Length and Remaining are bound without a setter, while Position has one that checks its range.
void ByteBuffer::Reflect(engine::ClassBuilder<ByteBuffer>& c) {
  c.StaticMethod("FromString", &ByteBuffer::FromString);
  c.Field("BigEndian", &ByteBuffer::BigEndian);
  c.Property("Position", &ByteBuffer::Position, &ByteBuffer::SetPosition);
  c.Property("Length", &ByteBuffer::Length);
  c.Property("Remaining", &ByteBuffer::Remaining);
  c.Method("WriteByte", &ByteBuffer::WriteByte);
  c.Method("WriteSByte", &ByteBuffer::WriteSByte);
  c.Method("WriteInt16", &ByteBuffer::WriteInt16);
  c.Method("WriteUInt16", &ByteBuffer::WriteUInt16);
  c.Method("WriteInt32", &ByteBuffer::WriteInt32);
  c.Method("WriteUInt32", &ByteBuffer::WriteUInt32);
  c.Method("WriteInt64", &ByteBuffer::WriteInt64);
  c.Method("WriteUInt64", &ByteBuffer::WriteUInt64);
  c.Method("WriteFloat", &ByteBuffer::WriteFloat);
  c.Method("WriteDouble", &ByteBuffer::WriteDouble);
  c.Method("WriteBool", &ByteBuffer::WriteBool);
  c.Method("WriteString", &ByteBuffer::WriteString);
  c.Method("WriteLongString", &ByteBuffer::WriteLongString);
  c.Method("WriteBytes", &ByteBuffer::WriteBytes);
  c.Method("ReadByte", &ByteBuffer::ReadByte);
  c.Method("ReadSByte", &ByteBuffer::ReadSByte);
  c.Method("ReadInt16", &ByteBuffer::ReadInt16);
  c.Method("ReadUInt16", &ByteBuffer::ReadUInt16);
  c.Method("ReadInt32", &ByteBuffer::ReadInt32);
  c.Method("ReadUInt32", &ByteBuffer::ReadUInt32);
  c.Method("ReadInt64", &ByteBuffer::ReadInt64);
  c.Method("ReadUInt64", &ByteBuffer::ReadUInt64);
  c.Method("ReadInt64Text", &ByteBuffer::ReadInt64Text);
  c.Method("ReadUInt64Text", &ByteBuffer::ReadUInt64Text);
  c.Method("ReadFloat", &ByteBuffer::ReadFloat);
  c.Method("ReadDouble", &ByteBuffer::ReadDouble);
  c.Method("ReadBool", &ByteBuffer::ReadBool);
  c.Method("ReadString", &ByteBuffer::ReadString);
  c.Method("ReadLongString", &ByteBuffer::ReadLongString);
  c.Method("ReadBytes", &ByteBuffer::ReadBytes);
  c.Method("ToBytes", &ByteBuffer::ToBytes);
  c.Method("Clear", &ByteBuffer::Clear);
}

}  // namespace Kelmora
