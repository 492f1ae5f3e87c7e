/*
 * Reads and writes the sproto byte layout and its zero-packing, with every number little-endian
 * whatever the host. A struct is a field count, one 16-bit word per entry, then the data blocks in
 * field order. StructReader steps through words and data together, while StructWriter gathers the
 * two parts separately and joins them in Finish, when the count is known. Pack and Unpack work on
 * any bytes, in groups of eight.
 */
#include "bind/modules/sproto/wire.h"

#include <cstring>

namespace sproto {

namespace {

constexpr size_t kWord = 2;
constexpr size_t kLength = 4;
// One skip word moves the tag by at most this many.
constexpr int64_t kMaxSkip = 0x8000;
// A raw run copies at most 256 groups of 8.
constexpr size_t kMaxRun = 256;

uint32_t ReadU16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }

// Bit i of the mask stands for byte i: the group 08 00 00 00 03 00 00 00 gives the mask 0x11 and
// returns 2.
int NonZero(const uint8_t* group, uint8_t& mask) {
  int n = 0;
  mask = 0;
  for (int i = 0; i < 8; ++i)
    if (group[i]) {
      mask |= uint8_t(1u << i);
      ++n;
    }
  return n;
}

}  // namespace

uint32_t ReadU32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

namespace {
template <int N>
void AppendLittleEndian(std::string& out, uint64_t v) {
  char bytes[N];
  for (int i = 0; i < N; ++i) bytes[i] = char((v >> (8 * i)) & 0xff);
  out.append(bytes, N);
}
}  // namespace

void AppendU16(std::string& out, uint32_t v) { AppendLittleEndian<2>(out, v); }
void AppendU32(std::string& out, uint32_t v) { AppendLittleEndian<4>(out, v); }
void AppendU64(std::string& out, uint64_t v) { AppendLittleEndian<8>(out, v); }

StructReader::StructReader(std::string_view bytes) : bytes_(bytes) {
  if (bytes_.size() < kWord) throw WireError("truncated struct header");
  count_ = ReadU16(reinterpret_cast<const uint8_t*>(bytes_.data()));
  // The data part starts behind the words: three words put it at offset 8.
  cursor_ = kWord + count_ * kWord;
  if (cursor_ > bytes_.size()) throw WireError("truncated field part");
}

bool StructReader::Next(Field& field) {
  const auto* base = reinterpret_cast<const uint8_t*>(bytes_.data());
  while (index_ < count_) {
    uint32_t word = ReadU16(base + kWord + index_ * kWord);
    ++index_;
    ++tag_;
    // An odd word carries no field and only moves the tag. After tag 1, the word 5 moves it to 2
    // and then by 2 to 4, so the next field has tag 5.
    if (word & 1) {
      tag_ += word / 2;
      continue;
    }
    field.tag = tag_;
    // An even word holds the value plus one, doubled, so 2 means 0 and 8 means 3. Zero is left to
    // announce a data block.
    if (word != 0) {
      field.inline_value = true;
      field.value = int64_t(word / 2) - 1;
      return true;
    }
    if (bytes_.size() - cursor_ < kLength) throw WireError("truncated data length");
    uint32_t size = ReadU32(base + cursor_);
    cursor_ += kLength;
    // Compares with the bytes left rather than adding to the cursor, so a huge size cannot wrap
    // around.
    if (bytes_.size() - cursor_ < size) throw WireError("data entry runs past the end");
    field.inline_value = false;
    field.data = bytes_.substr(cursor_, size);
    cursor_ += size;
    return true;
  }
  return false;
}

int64_t IntegerOf(const StructReader::Field& field) {
  if (field.inline_value) return field.value;
  const auto* p = reinterpret_cast<const uint8_t*>(field.data.data());
  // The cast through int32_t keeps the sign: ff ff ff ff reads as -1.
  if (field.data.size() == 4) return int32_t(ReadU32(p));
  if (field.data.size() == 8) return int64_t(uint64_t(ReadU32(p)) | (uint64_t(ReadU32(p + 4)) << 32));
  throw WireError("an integer must be 4 or 8 bytes");
}

// Writes the skip words up to `tag` and counts the field's own word, which the caller must append
// next. Tags 1 then 5 leave a gap of 3, written as the word 5. Repeated tags are refused too.
void StructWriter::Advance(int64_t tag) {
  if (tag <= last_tag_) throw WireError("fields out of order");
  int64_t gap = tag - last_tag_ - 1;
  while (gap > 0) {
    int64_t step = gap < kMaxSkip ? gap : kMaxSkip;
    AppendU16(words_, uint32_t(step * 2 - 1));
    ++count_;
    gap -= step;
  }
  last_tag_ = tag;
  ++count_;
  if (count_ > 0xffff) throw WireError("too many fields in one struct");
}

// The value must lie in 0..32766: 32766 becomes 65534, while 32767 would overflow the word to 0,
// the mark of a data block.
void StructWriter::Inline(int64_t tag, int64_t value) {
  Advance(tag);
  AppendU16(words_, uint32_t((value + 1) * 2));
}

// The caller appends the content to the returned buffer and then calls EndData, which fills in the
// four length bytes reserved here. Only one block can be open at a time, as there is a single
// start offset.
std::string& StructWriter::BeginData(int64_t tag) {
  Advance(tag);
  AppendU16(words_, 0);
  data_start_ = data_.size();
  AppendU32(data_, 0);
  return data_;
}

void StructWriter::EndData() {
  size_t size = data_.size() - data_start_ - kLength;
  if (size > 0xffffffffu) throw WireError("data entry longer than 4 GiB");
  for (int i = 0; i < 4; ++i) data_[data_start_ + i] = char((size >> (8 * i)) & 0xff);
}

void StructWriter::Finish(std::string& out) const {
  AppendU16(out, uint32_t(count_));
  out.append(words_);
  out.append(data_);
}

std::string Pack(std::string_view in) {
  std::string out;
  // Writes below go through a raw pointer, so this must be an upper bound. A run adds two bytes
  // per 256 groups, or 2048 bytes; a shorter one ends at the input's end or at a group of at most
  // five non-zero bytes, which saves those two again. The 16 covers the last header and the
  // padding.
  out.resize(in.size() + in.size() / 2048 * 2 + 16);
  char* o = out.data();
  const size_t groups = (in.size() + 7) / 8;
  // Groups are read in place; only the last, short one is copied out and padded.
  uint8_t tail[8] = {};
  if (in.size() % 8) std::memcpy(tail, in.data() + (groups - 1) * 8, in.size() % 8);
  auto group_at = [&](size_t g) {
    return g + 1 == groups && in.size() % 8 ? tail : reinterpret_cast<const uint8_t*>(in.data()) + g * 8;
  };
  for (size_t g = 0; g < groups;) {
    const uint8_t* group = group_at(g);
    uint8_t mask;
    int n = NonZero(group, mask);
    if (n < 8) {
      *o++ = char(mask);
      for (int i = 0; i < 8; ++i)
        if (group[i]) *o++ = char(group[i]);
      ++g;
      continue;
    }
    // A full group opens a raw run; nearly full groups stay in it, where a mask would save
    // at most a byte or two but end the run.
    size_t run = 1;
    uint8_t unused;
    while (run < kMaxRun && g + run < groups && NonZero(group_at(g + run), unused) >= 6) ++run;
    *o++ = char(0xff);
    *o++ = char(run - 1);
    for (size_t r = 0; r < run; ++r, o += 8) std::memcpy(o, group_at(g + r), 8);
    g += run;
  }
  out.resize(size_t(o - out.data()));
  return out;
}

// Output comes in whole groups, so the padding from Pack remains: 10 bytes packed come back as 16.
std::string Unpack(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  const uint8_t* end = p + in.size();
  while (p < end) {
    uint8_t mask = *p++;
    if (mask == 0xff) {
      if (p == end) throw WireError("truncated raw run");
      // The count byte is stored less one, so 0 means one group and 255 means 256.
      size_t size = (size_t(*p++) + 1) * 8;
      if (size_t(end - p) < size) throw WireError("truncated raw run");
      out.append(reinterpret_cast<const char*>(p), size);
      p += size;
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      if (mask & (1u << i)) {
        if (p == end) throw WireError("truncated packed group");
        out.push_back(char(*p++));
      } else {
        out.push_back('\0');
      }
    }
  }
  return out;
}

}  // namespace sproto
