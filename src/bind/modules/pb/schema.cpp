/*
 * Reads a serialized protocol-buffer descriptor set into types and answers lookups on them.
 * Schema::Load lets FileLoader parse each file through DescriptorReader into a staging area, and
 * merges that into the schema only once the whole input has been read. Types are keyed by full
 * name with a leading dot and keep their object and slot when loaded again. The lookup tables of a
 * type hold positions in its vectors, so a change of fields has to be followed by Type::Index.
 */
#include "bind/modules/pb/schema.h"

#include <algorithm>

#include "bind/modules/pb/wire.h"

namespace bind::pb {

namespace {

// Indexed by Kind, whose numbers equal the type numbers of a field descriptor, so entry 5 is
// int32. ReadField casts one to the other directly, so the order must not change.
constexpr const char* kKinds[] = {
    "<unknown>", "double",  "float", "int64",  "uint64", "int32",    "fixed64",  "fixed32", "bool",  "string",
    "group",     "message", "bytes", "uint32", "enum",   "sfixed32", "sfixed64", "sint32",  "sint64"};
static_assert(std::size(kKinds) == std::size(kKindWire) && std::size(kKinds) == std::size(kKindPackable));

// One field of a message being read: its number, wire type and value.
struct Item {
  uint32_t number;
  uint32_t wire;
  uint64_t varint;         // varint and fixed values
  std::string_view bytes;  // length-delimited values
};

// Walks the fields of one descriptor message. Groups are skipped; a malformed field stops
// the walk with its position.
class DescriptorReader {
 public:
  // Positions are measured from this start. Nested messages are views into the same buffer, so
  // their errors need no adjusting.
  explicit DescriptorReader(const char* origin) : origin_(origin) {}

  // Hands each field to fn, which returns false to stop the walk as an error.
  template <class Fn>
  bool Each(std::string_view msg, Fn&& fn) {
    Reader r(msg);
    while (!r.done()) {
      Item it{};
      uint64_t tag;
      // A tag holds the field number above three wire type bits: 10 gives field 1, wire type 2.
      // Field number 0 is invalid.
      if (!r.Varint(tag) || tag > UINT32_MAX || (tag >> 3) == 0) return Fail(r.cursor());
      it.number = static_cast<uint32_t>(tag >> 3);
      it.wire = static_cast<uint32_t>(tag & 7);
      bool ok = true;
      switch (it.wire) {
        case kWireVarint:
          ok = r.Varint(it.varint);
          break;
        case kWireFixed64:
          ok = r.Fixed64(it.varint);
          break;
        case kWireFixed32: {
          uint32_t v = 0;
          ok = r.Fixed32(v);
          it.varint = v;
          break;
        }
        case kWireBytes:
          ok = r.Bytes(it.bytes);
          break;
        case kWireGroupStart:
          if (!r.Skip(static_cast<uint32_t>(tag))) return Fail(r.cursor());
          continue;
        default:
          return Fail(r.cursor());
      }
      if (!ok) return Fail(r.cursor());
      if (!fn(it)) return Fail(r.cursor());
    }
    return true;
  }

  size_t error_pos() const { return error_pos_; }
  // Refuses a descriptor that reads but names nothing usable; at is where it ends.
  bool Fail(const char* at) {
    // Positions are 1-based because 0 means no error. The first failure is kept: when a nested
    // walk fails, the enclosing ones call this too and must not move the position.
    if (error_pos_ == 0) error_pos_ = static_cast<size_t>(at - origin_) + 1;
    return false;
  }

 private:
  const char* origin_;
  size_t error_pos_ = 0;
};

// An extension waits here with its extendee's name, since that type may come from a later file or
// an earlier load.
struct StagedExtension {
  std::string extendee;
  Field field;
};

// Holds what has been parsed until the input is read to its end, so malformed data does not leave
// the schema half changed.
struct Staged {
  std::vector<Type> types;
  std::vector<StagedExtension> extensions;
};

// With an empty prefix "Msg" becomes ".Msg", with ".pkg" it becomes ".pkg.Msg".
std::string Join(const std::string& prefix, std::string_view name) {
  std::string s = prefix;
  s += '.';
  s.append(name);
  return s;
}

class FileLoader {
 public:
  FileLoader(DescriptorReader& rd, Staged& out) : rd_(rd), out_(out) {}

  // The first pass only collects views, because wire fields may come in any order and the package
  // and syntax must be known before names are built and fields read.
  bool File(std::string_view file) {
    std::string package;
    std::vector<std::string_view> messages, enums, extensions;
    // One loader reads all files of a load, so the previous file's flag must not carry over. A
    // file without a syntax entry counts as proto2.
    proto3_ = false;
    bool ok = rd_.Each(file, [&](const Item& it) {
      if (it.wire != kWireBytes) return true;
      switch (it.number) {
        case 2:
          package.assign(it.bytes);
          break;
        case 4:
          messages.push_back(it.bytes);
          break;
        case 5:
          enums.push_back(it.bytes);
          break;
        case 7:
          extensions.push_back(it.bytes);
          break;
        case 12:
          proto3_ = it.bytes == "proto3";
          break;
      }
      return true;
    });
    if (!ok) return false;
    const std::string prefix = package.empty() ? std::string() : "." + package;
    for (auto m : messages)
      if (!Message(m, prefix)) return false;
    for (auto e : enums)
      if (!Enum(e, prefix)) return false;
    for (auto x : extensions)
      if (!Extension(x)) return false;
    return true;
  }

 private:
  bool Message(std::string_view msg, const std::string& prefix) {
    std::string name;
    std::vector<std::string_view> fields, nested, enums, extensions;
    Type t;
    t.proto3 = proto3_;
    bool ok = rd_.Each(msg, [&](const Item& it) {
      if (it.wire != kWireBytes) return true;
      switch (it.number) {
        case 1:
          name.assign(it.bytes);
          break;
        case 2:
          fields.push_back(it.bytes);
          break;
        case 3:
          nested.push_back(it.bytes);
          break;
        case 4:
          enums.push_back(it.bytes);
          break;
        case 6:
          extensions.push_back(it.bytes);
          break;
        case 7:
          return rd_.Each(it.bytes, [&](const Item& o) {
            if (o.number == 7 && o.wire == kWireVarint) t.is_map = o.varint != 0;
            return true;
          });
        // Oneofs are kept in order, unnamed ones included, because a field refers to its oneof by
        // index.
        case 8: {
          std::string oneof;
          if (!rd_.Each(it.bytes, [&](const Item& o) {
                if (o.number == 1 && o.wire == kWireBytes) oneof.assign(o.bytes);
                return true;
              }))
            return false;
          t.oneofs.push_back(std::move(oneof));
          break;
        }
      }
      return true;
    });
    if (!ok) return false;
    t.name = Join(prefix, name);
    t.basename = name;
    t.defined = true;
    for (auto f : fields) {
      Field field;
      std::string extendee;
      if (!ReadField(f, field, extendee)) return false;
      t.fields.push_back(std::move(field));
    }
    for (auto n : nested)
      if (!Message(n, t.name)) return false;
    for (auto e : enums)
      if (!Enum(e, t.name)) return false;
    for (auto x : extensions)
      if (!Extension(x)) return false;
    out_.types.push_back(std::move(t));
    return true;
  }

  bool Enum(std::string_view e, const std::string& prefix) {
    Type t;
    t.is_enum = true;
    t.proto3 = proto3_;
    t.defined = true;
    std::string name;
    bool ok = rd_.Each(e, [&](const Item& it) {
      if (it.number == 1 && it.wire == kWireBytes) name.assign(it.bytes);
      if (it.number == 2 && it.wire == kWireBytes) {
        EnumValue v{"", 0};
        if (!rd_.Each(it.bytes, [&](const Item& o) {
              if (o.number == 1 && o.wire == kWireBytes) v.name.assign(o.bytes);
              // A negative value is sent as a 64-bit varint: 2^64 - 1 is cut to 32 bits and
              // becomes -1.
              if (o.number == 2 && o.wire == kWireVarint) v.number = static_cast<int32_t>(o.varint);
              return true;
            }))
          return false;
        t.values.push_back(std::move(v));
      }
      return true;
    });
    if (!ok) return false;
    t.name = Join(prefix, name);
    t.basename = name;
    out_.types.push_back(std::move(t));
    return true;
  }

  bool Extension(std::string_view x) {
    StagedExtension ext;
    if (!ReadField(x, ext.field, ext.extendee)) return false;
    // Load adds the field to a type by this name and reads its first character unchecked, so an
    // empty one must stop here.
    if (ext.extendee.empty()) return rd_.Fail(x.data() + x.size());
    ext.field.extension = true;
    out_.extensions.push_back(std::move(ext));
    return true;
  }

  bool ReadField(std::string_view f, Field& field, std::string& extendee) {
    bool proto3_optional = false;
    // An explicit packed = false has to be told apart from a missing option, for which the syntax
    // decides.
    bool packed_set = false, packed = false;
    int label = 1;
    bool ok = rd_.Each(f, [&](const Item& it) {
      if (it.wire == kWireBytes) {
        switch (it.number) {
          case 1:
            field.name.assign(it.bytes);
            break;
          case 2:
            extendee.assign(it.bytes);
            break;
          case 6:
            field.type_name.assign(it.bytes);
            break;
          case 7:
            field.default_value.assign(it.bytes);
            field.has_default = true;
            break;
          case 8:
            return rd_.Each(it.bytes, [&](const Item& o) {
              if (o.number == 2 && o.wire == kWireVarint) {
                packed_set = true;
                packed = o.varint != 0;
              }
              return true;
            });
        }
      } else if (it.wire == kWireVarint) {
        switch (it.number) {
          case 3:
            field.number = static_cast<int32_t>(it.varint);
            break;
          case 4:
            label = static_cast<int>(it.varint);
            break;
          case 5:
            // Numbers beyond the last known kind become kUnknown, which keeps table lookups by
            // kind in range.
            field.kind = it.varint <= static_cast<uint64_t>(Kind::kSint64) ? static_cast<Kind>(it.varint)
                                                                           : Kind::kUnknown;
            break;
          case 9:
            field.oneof_index = static_cast<int32_t>(it.varint);
            break;
          case 17:
            proto3_optional = it.varint != 0;
            break;
        }
      }
      return true;
    });
    if (!ok) return false;
    field.repeated = label == 3;
    const bool packable = KindPackable(field.kind);
    // A repeated int32 without the option is packed in proto3 and not in proto2; a repeated string
    // never is, as its kind is not packable.
    field.packed = field.repeated && packable && (packed_set ? packed : proto3_);
    // This leaves only plain proto3 fields, neither marked optional nor part of a oneof, without
    // explicit presence.
    field.explicit_presence = !proto3_ || proto3_optional || field.oneof_index >= 0;
    // As the library does, a field needs a name, a message or enum field its type's name.
    const bool named_type = field.kind != Kind::kMessage && field.kind != Kind::kEnum;
    if (field.name.empty() || (!named_type && field.type_name.empty())) return rd_.Fail(f.data() + f.size());
    return true;
  }

  DescriptorReader& rd_;
  Staged& out_;
  bool proto3_ = false;
};

// The sort is stable, so fields that share a number keep their order and the later one wins in
// Index.
void SortFields(Type& t) {
  std::stable_sort(t.fields.begin(), t.fields.end(),
                   [](const Field& a, const Field& b) { return a.number < b.number; });
}

}  // namespace

const char* KindName(Kind k) { return kKinds[static_cast<size_t>(k)]; }

// Starts at 1 so that "<unknown>" is no valid name; message, enum and group are left out and give
// kUnknown too.
Kind KindFromName(std::string_view name) {
  for (size_t i = 1; i < std::size(kKinds); ++i)
    if (name == kKinds[i] && i != static_cast<size_t>(Kind::kMessage) &&
        i != static_cast<size_t>(Kind::kEnum) && i != static_cast<size_t>(Kind::kGroup))
      return static_cast<Kind>(i);
  return Kind::kUnknown;
}

const Field* Type::FieldByName(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &fields[it->second];
}

const EnumValue* Type::ValueByName(std::string_view name) const {
  auto it = value_by_name_.find(std::string(name));
  return it == value_by_name_.end() ? nullptr : &values[it->second];
}

const EnumValue* Type::ValueByNumber(int32_t number) const {
  auto it = value_by_number_.find(number);
  return it == value_by_number_.end() ? nullptr : &values[it->second];
}

// Rebuilds the tables from scratch. For duplicate names or numbers the last entry wins, so of two
// enum names with one number the later is found by number.
void Type::Index() {
  small_.clear();
  large_.clear();
  by_name_.clear();
  value_by_name_.clear();
  value_by_number_.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    by_name_[f.name] = i;
    // Such a field stays reachable by name only.
    if (f.number <= 0) continue;
    const auto n = static_cast<uint32_t>(f.number);
    // Small numbers use a direct table with -1 for gaps: number 5 grows an empty table to 6
    // entries. Larger ones go to a map, so one high number does not force a huge table.
    if (n < 256) {
      if (small_.size() <= n) small_.resize(n + 1, -1);
      small_[n] = static_cast<int>(i);
    } else {
      large_[n] = i;
    }
  }
  for (size_t i = 0; i < values.size(); ++i) {
    value_by_name_[values[i].name] = i;
    value_by_number_[values[i].number] = i;
  }
}

LoadResult Schema::Load(std::string_view data) {
  DescriptorReader rd(data.data());
  Staged staged;
  FileLoader loader(rd, staged);
  bool ok = rd.Each(data, [&](const Item& it) {
    if (it.number == 1 && it.wire == kWireBytes) return loader.File(it.bytes);
    return true;
  });
  if (!ok) return {false, rd.error_pos() ? rd.error_pos() : data.size() + 1, "malformed schema data"};

  for (Type& t : staged.types) {
    cleared_.erase(t.name);
    Type& dst = Obtain(t.name);
    // Extension fields added by earlier loads survive a new definition unless it declares a field
    // with the same number.
    std::vector<Field> kept;
    for (Field& f : dst.fields)
      if (f.extension) kept.push_back(std::move(f));
    dst.fields = std::move(t.fields);
    for (Field& f : kept)
      if (!std::any_of(dst.fields.begin(), dst.fields.end(),
                       [&](const Field& g) { return g.number == f.number; }))
        dst.fields.push_back(std::move(f));
    dst.basename = std::move(t.basename);
    dst.is_enum = t.is_enum;
    dst.is_map = t.is_map;
    dst.proto3 = t.proto3;
    dst.defined = true;
    dst.oneofs = std::move(t.oneofs);
    dst.values = std::move(t.values);
  }
  for (StagedExtension& x : staged.extensions) {
    const std::string full = x.extendee[0] == '.' ? x.extendee : "." + x.extendee;
    // An extendee not loaded yet gets an entry that is not marked defined. Find hides it, and its
    // fields are carried over by the loop above once a definition arrives.
    Type& dst = Obtain(full);
    // An extension loaded again replaces the field with its number instead of adding a duplicate.
    std::erase_if(dst.fields, [&](const Field& g) { return g.number == x.field.number; });
    dst.fields.push_back(std::move(x.field));
  }
  for (auto& [name, t] : types_) {
    SortFields(*t);
    t->Index();
  }
  ++generation_;
  return {true, data.size() + 1, {}};
}

// Each new type takes the next slot, placeholders included. The basename is the part after the
// last dot, "Msg" for ".pkg.Msg".
std::unique_ptr<Type> Schema::NewType(const std::string& name) const {
  auto t = std::make_unique<Type>();
  t->name = name;
  const size_t dot = name.rfind('.');
  t->basename = dot == std::string::npos ? name : name.substr(dot + 1);
  t->slot = next_slot_++;
  return t;
}

Type& Schema::Obtain(const std::string& name) {
  auto& slot = types_[name];
  if (!slot) {
    slot = NewType(name);
  }
  return *slot;
}

// Both "pkg.Msg" and ".pkg.Msg" find the same type, since a missing leading dot is added.
const Type* Schema::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  std::string key;
  if (name[0] == '.') {
    key.assign(name);
  } else {
    key.reserve(name.size() + 1);
    key.push_back('.');
    key.append(name);
  }
  auto it = types_.find(key);
  return it == types_.end() || !it->second->defined ? nullptr : it->second.get();
}

Type* Schema::FindMutable(std::string_view name) { return const_cast<Type*>(Find(name)); }

bool Schema::Remove(std::string_view name) {
  const Type* t = Find(name);
  if (!t) return false;
  // Remembered so that Placeholder gives null for a removed type until it is loaded again.
  cleared_.insert(t->name);
  types_.erase(t->name);
  ++generation_;
  return true;
}

// Gives one stable Type per name, so repeated requests share its slot. The name must be in dotted
// form, as that is what cleared_ holds.
const Type* Schema::Placeholder(const std::string& name) const {
  if (name.empty() || cleared_.count(name)) return nullptr;
  auto& slot = placeholders_[name];
  if (!slot) {
    slot = NewType(name);
  }
  return slot.get();
}

bool Schema::RemoveField(std::string_view type, std::string_view field) {
  Type* t = FindMutable(type);
  if (!t) return false;
  const size_t before = t->fields.size();
  std::erase_if(t->fields, [&](const Field& f) { return f.name == field; });
  if (t->fields.size() == before) return false;
  // Fields behind the removed one have moved up, so a field formerly at position 3 is now at 2 and
  // the old tables would miss it.
  t->Index();
  ++generation_;
  return true;
}

std::vector<const Type*> Schema::Types() const {
  std::vector<const Type*> out;
  for (const auto& [name, t] : types_)
    if (t->defined) out.push_back(t.get());
  // Slot order is the order in which the types were first registered. It stays the same between
  // calls, which TypesIter depends on to find its place.
  std::sort(out.begin(), out.end(), [](const Type* a, const Type* b) { return a->slot < b->slot; });
  return out;
}

}  // namespace bind::pb
