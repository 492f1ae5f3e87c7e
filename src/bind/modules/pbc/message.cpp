/*
 * Decodes protobuf wire bytes into RMessage trees that can be read by field and index, and encodes
 * WMessage trees back into bytes. Parsing files the values under their field numbers and goes
 * straight down into sub-messages, whose values are views into one string owned by the root.
 * Writing keeps an already encoded entry per value, and Serialize later sorts the entries and adds
 * keys and lengths. The integer and real conversions in between follow the field's declared type,
 * not the Lua or wire form.
 */
#include "bind/modules/pbc/message.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace pbc {

namespace {

// 2^63 is exact as a double, while INT64_MAX is not and would round up to it. Range checks
// therefore compare against this value.
constexpr double kTwo63 = 9223372036854775808.0;

template <typename To, typename From>
To BitCast(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

bool TakesBytes(const FieldDef& f) { return f.type == kString || f.type == kBytes || f.type == kMessage; }

void AppendInteger(std::string& out, const FieldDef& f, int64_t v) {
  switch (f.type) {
    case kSInt32:
      PutVarint(out, ZigZag(int32_t(v)));
      break;
    case kSInt64:
      PutVarint(out, ZigZag(v));
      break;
    case kInt32:
    case kEnum:
      // A negative int32 or enum goes out sign-extended to 64 bits, so -1 takes ten varint bytes.
      // The inner cast cuts v to 32 bits first, so the extension starts from bit 31.
      PutVarint(out, uint64_t(int64_t(int32_t(v))));
      break;
    case kUInt32:
      PutVarint(out, uint32_t(v));
      break;
    case kBool:
      PutVarint(out, v != 0);
      break;
    case kFixed32:
    case kSFixed32:
      PutFixed32(out, uint32_t(v));
      break;
    case kFixed64:
    case kSFixed64:
      PutFixed64(out, uint64_t(v));
      break;
    default:
      // int64 and uint64 land here; an unsigned value from 2^63 up arrives as a negative int64_t
      // and gets its bits back.
      PutVarint(out, uint64_t(v));
      break;
  }
}

}  // namespace

int64_t SaturatingInteger(double v) {
  // NaN is the one value unequal to itself, and it must leave before the final cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  if (v <= -kTwo63) return INT64_MIN;
  if (v >= kTwo63) return INT64_MAX;
  return int64_t(v);
}

int64_t IntegerOf(const FieldDef& f, uint64_t bits) {
  switch (f.type) {
    case kInt32:
    case kEnum:
      return int32_t(bits);
    case kSInt32:
      return int32_t(UnZigZag(bits));
    case kSInt64:
      return UnZigZag(bits);
    case kUInt32:
    case kFixed32:
      return uint32_t(bits);
    case kSFixed32:
      return int32_t(uint32_t(bits));
    case kBool:
      return bits != 0;
    case kFloat:
      return SaturatingInteger(BitCast<float>(uint32_t(bits)));
    case kDouble:
      return SaturatingInteger(BitCast<double>(bits));
    default:
      return int64_t(bits);
  }
}

double NumberOf(const FieldDef& f, uint64_t bits) {
  switch (f.type) {
    case kFloat:
      return BitCast<float>(uint32_t(bits));
    case kDouble:
      return BitCast<double>(bits);
    case kUInt64:
    case kFixed64:
      // IntegerOf would hand back bits from 2^63 up as a negative number, so unsigned 64-bit types
      // convert directly.
      return double(bits);
    default:
      return double(IntegerOf(f, bits));
  }
}

std::unique_ptr<RMessage> RMessage::Parse(const MessageType& type, std::string bytes) {
  // The bytes stay where they are: the values are views into them.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  std::unique_ptr<RMessage> m(new RMessage(type, *owned, 0));
  // Moving the pointer leaves the string at its address. A plain std::string member could move
  // short contents and strand the views.
  m->owned_ = std::move(owned);
  return m;
}

RMessage::RMessage(const MessageType& type, std::string_view bytes, int depth) : type_(&type) {
  if (depth > kMaxDepth) throw DecodeError(fmt::format("the message nests deeper than {} levels", kMaxDepth));
  ForEachValue(type, bytes, [&](const FieldDef& f, const Raw& raw) {
    auto& list = values_[f.number];
    // The last occurrence of a singular field wins: the list restarts at index 0, and the reset
    // below replaces a child parsed from an earlier one.
    if (!f.repeated) list.clear();
    list.push_back(raw);
    if (f.type == kMessage)
      children_[{f.number, list.size() - 1}].reset(new RMessage(*f.message, raw.bytes, depth + 1));
  });
}

size_t RMessage::Count(const FieldDef& f) const {
  auto it = values_.find(f.number);
  return it == values_.end() ? 0 : it->second.size();
}

const Raw* RMessage::At(const FieldDef& f, size_t index) const {
  auto it = values_.find(f.number);
  if (it == values_.end() || index >= it->second.size()) return nullptr;
  return &it->second[index];
}

RMessage* RMessage::Child(const FieldDef& f, size_t index) {
  if (f.type != kMessage) return nullptr;
  auto it = children_.find({f.number, index});
  if (it != children_.end()) return it->second.get();
  // An empty message is made just for index 0 of a singular field without a value.
  if (index != 0 || f.repeated || Count(f) != 0) return nullptr;
  auto& slot = children_[{f.number, 0}];
  // Empty bytes hold no children, so a type that contains itself grows by one level per call and
  // does not recurse here.
  slot.reset(new RMessage(*f.message, std::string_view(), 0));
  new_child_ = true;
  return slot.get();
}

// A singular field has at most one entry, so a second value replaces the first. The reference
// holds until the next Add, which may move the entries.
WMessage::Entry& WMessage::Add(const FieldDef& f) {
  if (!f.repeated)
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.field == &f; }),
        entries_.end());
  entries_.push_back(Entry{&f, {}, nullptr});
  return entries_.back();
}

void WMessage::AddInteger(const FieldDef& f, int64_t v) {
  if (TakesBytes(f)) throw std::runtime_error(fmt::format("field '{}' does not take a number", f.name));
  // AddReal finishes float and double fields itself, so the two methods cannot call each other
  // endlessly.
  if (f.type == kFloat || f.type == kDouble) return AddReal(f, double(v));
  AppendInteger(Add(f).value, f, v);
}

void WMessage::AddReal(const FieldDef& f, double v) {
  if (TakesBytes(f)) throw std::runtime_error(fmt::format("field '{}' does not take a number", f.name));
  if (f.type == kFloat) return PutFixed32(Add(f).value, BitCast<uint32_t>(float(v)));
  if (f.type == kDouble) return PutFixed64(Add(f).value, BitCast<uint64_t>(v));
  // A double cannot hold 2^63 - 1 or 2^64 - 1: the upper edge itself stands for the largest
  // value, so that whatever was decoded encodes again.
  bool unsigned64 = f.type == kUInt64 || f.type == kFixed64;
  double limit = unsigned64 ? 2 * kTwo63 : kTwo63;
  if (!(v >= -kTwo63 && v <= limit))
    throw std::runtime_error(fmt::format("{} is out of range for field '{}'", v, f.name));
  // int64_t(UINT64_MAX) is -1, the same 64 set bits that AppendInteger then writes.
  if (v == limit) return AddInteger(f, unsigned64 ? int64_t(UINT64_MAX) : INT64_MAX);
  // Values from 2^63 up get here for unsigned fields only and must pass through uint64_t, as
  // int64_t cannot hold them. Fractions are cut: 2.9 writes 2.
  AddInteger(f, v >= kTwo63 ? int64_t(uint64_t(v)) : int64_t(v));
}

void WMessage::AddBytes(const FieldDef& f, std::string_view v) {
  if (!TakesBytes(f)) throw std::runtime_error(fmt::format("field '{}' does not take a string", f.name));
  Add(f).value.assign(v);
}

void WMessage::AddEnumName(const FieldDef& f, std::string_view name) {
  if (f.type != kEnum) throw std::runtime_error(fmt::format("field '{}' is not an enum", f.name));
  auto it = f.enumeration->by_name.find(std::string(name));
  if (it == f.enumeration->by_name.end())
    throw std::runtime_error(
        fmt::format("'{}' is not a value of {} (field '{}')", name, f.enumeration->name, f.name));
  AddInteger(f, it->second);
}

WMessage& WMessage::AddMessage(const FieldDef& f) {
  if (f.type != kMessage) throw std::runtime_error(fmt::format("field '{}' is not a message", f.name));
  // The root has depth 0, so the deepest child gets 64, which is also the deepest level RMessage
  // accepts.
  if (depth_ >= kMaxDepth)
    throw std::runtime_error(fmt::format("the message nests deeper than {} levels", kMaxDepth));
  Entry& e = Add(f);
  e.child = std::make_unique<WMessage>(*f.message, depth_ + 1);
  return *e.child;
}

void WMessage::Serialize(std::string& out) const {
  std::vector<size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so that repeated values keep the order they were added in: field numbers 3, 1, 3 come
  // out as entries 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries_[a].field->number < entries_[b].field->number; });
  std::string scratch;
  for (size_t i = 0; i < order.size();) {
    const Entry& e = entries_[order[i]];
    const FieldDef& f = *e.field;
    if (f.packed) {
      scratch.clear();
      // Sorting has put the values of one field side by side, so this loop gathers them all into
      // one block and moves i past them.
      for (; i < order.size() && entries_[order[i]].field == &f; ++i) scratch += entries_[order[i]].value;
      PutBytes(out, f.number, scratch);
      continue;
    }
    ++i;
    if (e.child) {
      scratch.clear();
      // The length comes before the bytes, so the child is written aside first; each level of the
      // recursion has its own scratch.
      e.child->Serialize(scratch);
      PutBytes(out, f.number, scratch);
    } else if (f.WireType() == kWireBytes) {
      PutBytes(out, f.number, e.value);
    } else {
      PutKey(out, f.number, f.WireType());
      out += e.value;
    }
  }
}

const std::string& WMessage::Buffer() {
  buffer_.clear();
  Serialize(buffer_);
  return buffer_;
}

}  // namespace pbc
