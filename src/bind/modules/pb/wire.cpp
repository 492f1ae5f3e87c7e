/*
 * Does the slower part of the wire-format work: multi-byte varints, field skipping, buffer growth,
 * length prefixes and hex text. A failed read leaves the cursor where it began, either by working
 * on a local pointer or by restoring it. Length prefixes are fitted in after the content, by
 * shifting bytes already written. Growth may move the buffer, so pointers into it do not outlast a
 * call that adds bytes.
 */
#include "bind/modules/pb/wire.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace bind::pb {

[[noreturn]] void Throw(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw CodecError(buf);
}

const char* WireTypeName(uint32_t wire) {
  switch (wire) {
    case kWireVarint:
      return "varint";
    case kWireFixed64:
      return "64bit";
    case kWireBytes:
      return "bytes";
    case kWireGroupStart:
      return "gstart";
    case kWireGroupEnd:
      return "gend";
    case kWireFixed32:
      return "32bit";
    default:
      return "<unknown>";
  }
}

// Gathers 7 bits per byte, lowest first, and moves the cursor only on success: AC 02 gives 0x2c |
// 2 << 7 = 300.
bool Reader::SlowVarint(uint64_t& out) {
  uint64_t v = 0;
  const char* p = p_;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p >= end_) return false;
    const uint8_t b = static_cast<uint8_t>(*p++);
    // The tenth byte may only carry the top bit of a 64-bit value.
    if (shift == 63 && b > 1) return false;
    v |= uint64_t(b & 0x7f) << shift;
    if (b < 0x80) {
      out = v;
      p_ = p;
      return true;
    }
  }
  return false;
}

bool Reader::Skip(uint32_t tag, int depth) {
  // A group can fail after several inner fields were consumed, so the start is kept to go back to.
  const char* start = p_;
  if (SkipValue(tag, depth)) return true;
  p_ = start;
  return false;
}

bool Reader::SkipValue(uint32_t tag, int depth) {
  uint64_t u64;
  uint32_t u32;
  std::string_view bytes;
  switch (tag & 7) {
    case kWireVarint:
      return Varint(u64);
    case kWireFixed64:
      return Fixed64(u64);
    case kWireFixed32:
      return Fixed32(u32);
    case kWireBytes:
      return Bytes(bytes);
    case kWireGroupStart: {
      if (depth >= kMaxNesting) return false;
      for (;;) {
        uint64_t inner;
        if (!Varint(inner) || inner > UINT32_MAX) return false;
        const uint32_t t = static_cast<uint32_t>(inner);
        // The end tag must carry the group's own field number: 0x0B opens group 1 and only 0x0C
        // closes it.
        if ((t & 7) == kWireGroupEnd) return (t >> 3) == (tag >> 3);
        if (!Skip(t, depth + 1)) return false;
      }
    }
    default:
      return false;
  }
}

void ByteBuffer::Reserve(size_t n) {
  size_t cap = cap_ < 64 ? 64 : cap_;
  while (cap - size_ < n) cap *= 2;
  auto* p = static_cast<char*>(std::realloc(data_, cap));
  // A failed realloc leaves the old block intact, and `data_` still owns it.
  if (!p) throw std::bad_alloc();
  data_ = p;
  cap_ = cap;
}

void ByteBuffer::Insert(size_t at, const char* p, size_t n) {
  Grow(n);
  std::memmove(data_ + at + n, data_ + at, size_ - at);
  std::memcpy(data_ + at, p, n);
  size_ += n;
}

void ByteBuffer::Erase(size_t at, size_t n) {
  std::memmove(data_ + at, data_ + at + n, size_ - at - n);
  size_ -= n;
}

void Writer::Close(size_t start) {
  const size_t len = out_.size() - start;
  if (len < 0x80) {
    out_[start - 1] = static_cast<char>(len);
    return;
  }
  // For 300 bytes the prefix is AC 02: one byte is inserted at `start`, then both are written from
  // start - 1. Values opened inside this one must be closed first, since widening their prefix
  // adds to this length.
  char buf[10];
  const size_t n = PutVarint(buf, len);
  // One byte is already reserved; make room for the rest of the prefix.
  out_.Insert(start, buf + 1, n - 1);
  std::memcpy(&out_[start - 1], buf, n);
}

void Writer::PrefixLength(size_t at) {
  char buf[10];
  const size_t n = PutVarint(buf, out_.size() - at);
  out_.Insert(at, buf, n);
}

std::string ToHex(std::string_view s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The pop_back below needs a non-empty string.
  if (s.empty()) return out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
    out.push_back(' ');
  }
  out.pop_back();
  return out;
}

std::string FromHex(std::string_view s) {
  std::string out;
  // -1 means no half byte is pending; ignored characters do not reset it, so "0 A" still gives
  // 0x0A.
  int high = -1;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  return out;
}

}  // namespace bind::pb
