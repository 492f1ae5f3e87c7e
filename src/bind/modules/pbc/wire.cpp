/*
 * Reads and writes protocol-buffer fields at byte level. A Reader walks a span it does not own:
 * NextField yields a number and wire type, then the caller must take the value with the matching
 * read, or Skip it, before asking for the next key. The Put functions append the same
 * little-endian layout to a string, and malformed input surfaces as DecodeError.
 */
#include "bind/modules/pbc/wire.h"

#include <cstring>

namespace pbc {

namespace {
// Groups nest like messages; a stream of start-group keys must not recurse without end.
constexpr int kMaxGroupDepth = 64;
}  // namespace

bool Reader::NextField(uint32_t& number, int& wire) {
  if (p_ == end_) return false;
  uint64_t key = Varint();
  wire = int(key & 7);
  uint64_t n = key >> 3;
  if (n == 0 || n > 0x1fffffff) throw DecodeError("invalid field number");
  if (wire > kWireFixed32) throw DecodeError("invalid wire type");
  number = uint32_t(n);
  return true;
}

uint64_t Reader::Varint() {
  uint64_t v = 0;
  // Each byte carries seven bits, lowest group first: AC 02 gives 0x2c | (2 << 7) = 300.
  for (int shift = 0; shift < 70; shift += 7) {
    if (p_ == end_) throw DecodeError("truncated varint");
    uint8_t b = uint8_t(*p_++);
    if (shift < 64) v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  throw DecodeError("varint longer than 10 bytes");
}

uint32_t Reader::Fixed32() {
  if (end_ - p_ < 4) throw DecodeError("truncated fixed32");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(p_[i])) << (8 * i);
  p_ += 4;
  return v;
}

uint64_t Reader::Fixed64() {
  if (end_ - p_ < 8) throw DecodeError("truncated fixed64");
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(p_[i])) << (8 * i);
  p_ += 8;
  return v;
}

std::string_view Reader::Bytes() {
  uint64_t size = Varint();
  // Compared as unsigned 64-bit before the pointer moves, so a huge length cannot wrap the sum.
  // The view borrows the reader's input.
  if (uint64_t(end_ - p_) < size) throw DecodeError("length-delimited field runs past the end");
  std::string_view out(p_, size_t(size));
  p_ += size;
  return out;
}

void Reader::Skip(int wire, int depth) {
  switch (wire) {
    case kWireVarint:
      Varint();
      break;
    case kWireFixed64:
      Fixed64();
      break;
    case kWireBytes:
      Bytes();
      break;
    case kWireFixed32:
      Fixed32();
      break;
    case kWireStartGroup: {
      if (depth >= kMaxGroupDepth) throw DecodeError("groups nest too deep");
      uint32_t number;
      int inner;
      // Nested groups consume their own end keys in the recursion, so an end key seen here closes
      // this group.
      while (NextField(number, inner)) {
        if (inner == kWireEndGroup) return;
        Skip(inner, depth + 1);
      }
      throw DecodeError("unterminated group");
    }
    default:
      throw DecodeError("unexpected end of group");
  }
}

void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low eight bits: 300 emits AC, then the remaining 2 ends the loop as the
    // last byte.
    out.push_back(char(v | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

void PutFixed32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

void PutFixed64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

void PutKey(std::string& out, uint32_t number, int wire) {
  PutVarint(out, (uint64_t(number) << 3) | uint64_t(wire));
}

void PutBytes(std::string& out, uint32_t number, std::string_view bytes) {
  PutKey(out, number, kWireBytes);
  PutVarint(out, bytes.size());
  out.append(bytes);
}

}  // namespace pbc
