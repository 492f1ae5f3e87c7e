#pragma once
// The message and enum types of loaded schemas (serialized FileDescriptorSets, as the schema
// compiler writes them with -o). Types refer to each other by full name (".pkg.Msg"), resolved
// when a message is encoded or decoded, so files may be loaded in any order and a type may be
// cleared while others still name it (its fields are then skipped).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bind::pb {

// The field types of descriptor.proto, by their numbers there.
enum class Kind : uint8_t {
  kUnknown = 0,
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUint64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kGroup = 10,
  kMessage = 11,
  kBytes = 12,
  kUint32 = 13,
  kEnum = 14,
  kSfixed32 = 15,
  kSfixed64 = 16,
  kSint32 = 17,
  kSint64 = 18,
};

const char* KindName(Kind k);  // "int32", "message", ...
// The wire type of one value of each kind, and whether a repeated field of it may be packed.
inline constexpr uint8_t kKindWire[] = {0, 1, 5, 0, 0, 0, 1, 5, 0, 2, 3, 2, 2, 0, 0, 5, 1, 0, 0};
inline constexpr bool kKindPackable[] = {false, true,  true,  true, true, true, true, true, true, false,
                                         false, false, false, true, true, true, true, true, true};
inline uint32_t KindWireType(Kind k) { return kKindWire[static_cast<size_t>(k)]; }
inline bool KindPackable(Kind k) { return kKindPackable[static_cast<size_t>(k)]; }
Kind KindFromName(std::string_view name);  // kUnknown when not a scalar type name

struct Type;

struct Field {
  std::string name;
  std::string type_name;      // message and enum fields: the full type name
  std::string default_value;  // as the descriptor writes it
  int32_t number = 0;
  int32_t oneof_index = -1;
  Kind kind = Kind::kUnknown;
  bool has_default = false;
  bool repeated = false;
  bool packed = false;
  bool explicit_presence = false;  // encoded even when zero (proto2, proto3 optional, oneof)
  bool extension = false;

  // The resolved message or enum type, valid while `resolved_gen` matches the schema's.
  mutable const struct Type* resolved = nullptr;
  mutable uint64_t resolved_gen = 0;
};

struct EnumValue {
  std::string name;
  int32_t number;
};

struct Type {
  std::string name;      // ".pkg.Outer.Inner"
  std::string basename;  // "Inner"
  bool is_enum = false;
  bool is_map = false;
  bool proto3 = false;
  bool defined = false;  // false: only extensions of a type not loaded yet
  int slot = 0;          // this type's entry in the Lua-side cache table of its state

  std::vector<Field> fields;  // sorted by number
  std::vector<std::string> oneofs;
  std::vector<EnumValue> values;  // enums, in declaration order

  const Field* FieldByNumber(uint32_t number) const {
    if (number < small_.size()) {
      const int i = small_[number];
      return i < 0 ? nullptr : &fields[i];
    }
    auto it = large_.find(number);
    return it == large_.end() ? nullptr : &fields[it->second];
  }
  const Field* FieldByName(std::string_view name) const;
  const EnumValue* ValueByName(std::string_view name) const;
  // The last value declared with this number (aliases share numbers).
  const EnumValue* ValueByNumber(int32_t number) const;

  // Rebuilds the lookup indexes after `fields` or `values` changed.
  void Index();

 private:
  std::vector<int> small_;
  std::unordered_map<uint32_t, size_t> large_;
  std::unordered_map<std::string, size_t> by_name_;
  std::unordered_map<std::string, size_t> value_by_name_;
  std::unordered_map<int32_t, size_t> value_by_number_;
};

struct LoadResult {
  bool ok = false;
  size_t pos = 0;  // 1-based position reached in the data
  std::string error;
};

class Schema {
 public:
  // Adds the types of a serialized FileDescriptorSet. Nothing is kept when the data does not
  // parse; a type loaded again replaces its earlier definition.
  LoadResult Load(std::string_view data);

  // A type by full (".a.B") or relative ("a.B") name.
  const Type* Find(std::string_view name) const;
  Type* FindMutable(std::string_view name);
  // The message or enum a field names. A message type never loaded stands as an empty message
  // (encoded and decoded with no fields); one cleared with Remove, or an enum not loaded, is null.
  const Type* Resolve(const Field& f) const {
    if (f.resolved_gen != generation_) {
      f.resolved = Find(f.type_name);
      if (!f.resolved && f.kind == Kind::kMessage) f.resolved = Placeholder(f.type_name);
      f.resolved_gen = generation_;
    }
    return f.resolved;
  }

  bool Remove(std::string_view name);
  bool RemoveField(std::string_view type, std::string_view field);

  // Every defined type, in the order they were first loaded.
  std::vector<const Type*> Types() const;

  // Bumped whenever types change, so cached lookups know to refresh.
  uint64_t generation() const { return generation_; }
  // While a message is being encoded or decoded the schema may not change (a hook could
  // otherwise pull a type out from under the codec).
  int busy = 0;

 private:
  Type& Obtain(const std::string& name);
  const Type* Placeholder(const std::string& name) const;

  std::unordered_map<std::string, std::unique_ptr<Type>> types_;
  std::unordered_set<std::string> cleared_;  // full names of types removed and not loaded again
  mutable std::unordered_map<std::string, std::unique_ptr<Type>> placeholders_;
  // A type of that full name with the next slot, for Obtain and Placeholder.
  std::unique_ptr<Type> NewType(const std::string& name) const;
  mutable int next_slot_ = 1;
  uint64_t generation_ = 1;
};

}  // namespace bind::pb
