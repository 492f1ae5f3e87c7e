#pragma once
// Reading and writing messages of registered types.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bind/modules/pbc/pool.h"
#include "bind/modules/pbc/wire.h"

namespace pbc {

// Sub-messages deeper than this are refused, reading and writing.
inline constexpr int kMaxDepth = 64;

// One value as it came off the wire: a varint or fixed word, or length-delimited bytes.
struct Raw {
  uint64_t bits = 0;
  std::string_view bytes;
};

// Calls fn(field, raw) for every value of a known field, packed blocks expanded. Unknown fields
// and values of the wrong wire type are skipped, as a newer peer may send them. Throws
// DecodeError on malformed bytes.
template <typename Fn>
void ForEachValue(const MessageType& type, std::string_view bytes, Fn&& fn) {
  Reader r(bytes);
  uint32_t number;
  int wire;
  while (r.NextField(number, wire)) {
    auto it = type.by_number.find(number);
    const FieldDef* f = it == type.by_number.end() ? nullptr : it->second;
    int expected = f ? f->WireType() : -1;
    if (f && wire == expected) {
      Raw raw;
      if (wire == kWireVarint)
        raw.bits = r.Varint();
      else if (wire == kWireFixed32)
        raw.bits = r.Fixed32();
      else if (wire == kWireFixed64)
        raw.bits = r.Fixed64();
      else
        raw.bytes = r.Bytes();
      fn(*f, raw);
    } else if (f && f->repeated && f->Packable() && wire == kWireBytes) {
      Reader packed(r.Bytes());
      while (!packed.done()) {
        Raw raw;
        raw.bits = expected == kWireVarint    ? packed.Varint()
                   : expected == kWireFixed32 ? packed.Fixed32()
                                              : packed.Fixed64();
        fn(*f, raw);
      }
    } else {
      r.Skip(wire);
    }
  }
}

// The value of an integer, bool or enum field as a signed 64-bit integer (unsigned 64-bit
// values keep their bits).
int64_t IntegerOf(const FieldDef& f, uint64_t bits);
// A double as an integer, clamped to the 64-bit range (NaN as 0).
int64_t SaturatingInteger(double v);
// Any numeric field's value as a Lua number.
double NumberOf(const FieldDef& f, uint64_t bits);

// A whole message parsed for random access by field and index.
class RMessage {
 public:
  // Throws DecodeError. The root keeps its own copy of the bytes.
  static std::unique_ptr<RMessage> Parse(const MessageType& type, std::string bytes);

  const MessageType& type() const { return *type_; }
  size_t Count(const FieldDef& f) const;
  // The index-th value, or null when there is none.
  const Raw* At(const FieldDef& f, size_t index) const;
  // The index-th sub-message; an absent singular one reads as an empty message, so that its
  // defaults can be read in turn. Null when there is none.
  RMessage* Child(const FieldDef& f, size_t index);
  // Every sub-message made so far (for handle bookkeeping).
  template <typename Fn>
  void ForEachChild(Fn&& fn) const {
    for (const auto& [key, child] : children_) {
      fn(child.get());
      child->ForEachChild(fn);
    }
  }
  // Set by Child when it made a new sub-message, so the caller can register it.
  bool TakeNewChild() { return std::exchange(new_child_, false); }

 private:
  RMessage(const MessageType& type, std::string_view bytes, int depth);

  std::unique_ptr<std::string> owned_;  // the root's bytes, which every view points into
  const MessageType* type_;
  std::unordered_map<uint32_t, std::vector<Raw>> values_;
  std::map<std::pair<uint32_t, size_t>, std::unique_ptr<RMessage>> children_;
  bool new_child_ = false;
};

// A message being written; fields come out in field-number order.
class WMessage {
 public:
  explicit WMessage(const MessageType& type, int depth = 0) : type_(&type), depth_(depth) {}
  const MessageType& type() const { return *type_; }

  // Throws std::runtime_error when the field cannot take the value.
  void AddInteger(const FieldDef& f, int64_t v);
  void AddReal(const FieldDef& f, double v);
  void AddBytes(const FieldDef& f, std::string_view v);
  void AddEnumName(const FieldDef& f, std::string_view name);
  WMessage& AddMessage(const FieldDef& f);

  void Serialize(std::string& out) const;
  // The serialized bytes, kept until the next call.
  const std::string& Buffer();
  template <typename Fn>
  void ForEachChild(Fn&& fn) const {
    for (const Entry& e : entries_)
      if (e.child) {
        fn(e.child.get());
        e.child->ForEachChild(fn);
      }
  }

 private:
  struct Entry {
    const FieldDef* field;
    std::string value;  // without the key; for a sub-message empty
    std::unique_ptr<WMessage> child;
  };
  Entry& Add(const FieldDef& f);

  const MessageType* type_;
  int depth_;
  std::vector<Entry> entries_;
  std::string buffer_;
};

}  // namespace pbc
