/*
 * Builds a schema's types, fields and protocols from compiled bytes and answers lookups on them by
 * name or tag. Load is a chain of passes that depend on their order: it creates the types, fills
 * in their fields, links keys, builds the tag tables and last reads the protocols, which refer to
 * types by index. Fields and protocols point straight at types and at other fields, so those must
 * not move once linked. Malformed input throws WireError, and the half-built schema is freed with
 * its unique_ptr.
 */
#include "bind/modules/sproto/schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "bind/modules/sproto/wire.h"

namespace sproto {

namespace {

// Tags beyond this would not fit a field word's skip count in any real message.
constexpr int64_t kMaxTag = 0x7fffffff;
// Types with tags below this get a direct lookup table.
constexpr int64_t kDirectTags = 256;
// 10^18 is the largest power of ten that fits a signed 64-bit integer.
constexpr int kMaxDecimals = 18;

// Kind numbers as stored in the schema bytes. A field that stores none is a struct field, which
// RawField marks with -1.
enum Builtin { kInteger = 0, kBoolean = 1, kString = 2, kDouble = 3 };

// Text is stored as data, so an inline value means a number stands where a string belongs. The
// result is a copy because f.data only views the input.
std::string TextOf(const StructReader::Field& f, const char* what) {
  if (f.inline_value) throw WireError(fmt::format("the {} must be a string", what));
  return std::string(f.data);
}

// A field as read, before its indices can be resolved. The meaning of `type` depends on `builtin`:
// decimals for an integer, 1 for a binary string, a type index when `builtin` is -1. In all three
// numbers -1 means absent.
struct RawField {
  Field field;
  int64_t builtin = -1;
  int64_t type = -1;
  int64_t key = -1;
  bool map = false;
};

// Collects one field entry without looking at other types, which may not be read yet. Unknown tags
// are ignored; only the name and the tag are required, the rest keep their defaults.
RawField ReadField(std::string_view bytes) {
  RawField raw;
  bool named = false, tagged = false;
  StructReader r(bytes);
  StructReader::Field f;
  while (r.Next(f)) {
    switch (f.tag) {
      case 0:
        raw.field.name = TextOf(f, "field name");
        named = true;
        break;
      case 1:
        raw.builtin = IntegerOf(f);
        break;
      case 2:
        raw.type = IntegerOf(f);
        break;
      case 3:
        raw.field.tag = IntegerOf(f);
        tagged = true;
        break;
      case 4:
        raw.field.array = IntegerOf(f) != 0;
        break;
      case 5:
        raw.key = IntegerOf(f);
        break;
      case 6:
        raw.map = IntegerOf(f) != 0;
        break;
      default:
        break;
    }
  }
  if (!named || !tagged) throw WireError("a field without a name or a tag");
  if (raw.field.tag < 0 || raw.field.tag > kMaxTag)
    throw WireError(fmt::format("field '{}' has the tag {}", raw.field.name, raw.field.tag));
  return raw;
}

}  // namespace

// A tag inside the table is answered by it alone, with -1 marking a gap. Other tags, negative ones
// included, go to a binary search that relies on the ascending order Load enforces. While Load
// links keys the tables are still empty, so the search serves those calls too.
const Field* Type::Find(int64_t tag) const {
  if (tag >= 0 && tag < int64_t(by_tag.size())) {
    int32_t i = by_tag[size_t(tag)];
    return i < 0 ? nullptr : &fields[size_t(i)];
  }
  auto it = std::lower_bound(fields.begin(), fields.end(), tag,
                             [](const Field& f, int64_t t) { return f.tag < t; });
  return it != fields.end() && it->tag == tag ? &*it : nullptr;
}

std::unique_ptr<Schema> Schema::Load(std::string_view bytes) {
  auto schema = std::make_unique<Schema>();
  std::vector<std::string_view> type_bytes, protocol_bytes;
  StructReader group(bytes);
  StructReader::Field f;
  while (group.Next(f)) {
    if (f.inline_value) continue;
    if (f.tag == 0) ForEachEntry(f.data, [&](std::string_view e) { type_bytes.push_back(e); });
    if (f.tag == 1) ForEachEntry(f.data, [&](std::string_view e) { protocol_bytes.push_back(e); });
  }

  // Names first: a field refers to its struct type by index, possibly a later one.
  std::vector<std::vector<RawField>> raw_fields(type_bytes.size());
  static std::atomic<uint64_t> next_id{0};
  for (size_t i = 0; i < type_bytes.size(); ++i) {
    auto type = std::make_unique<Type>();
    // Ids start at 1, and the atomic increment keeps them distinct when several threads load
    // schemas at once.
    type->id = ++next_id;
    bool named = false;
    StructReader r(type_bytes[i]);
    while (r.Next(f)) {
      if (f.tag == 0) {
        type->name = TextOf(f, "type name");
        named = true;
      } else if (f.tag == 1 && !f.inline_value) {
        ForEachEntry(f.data, [&](std::string_view e) { raw_fields[i].push_back(ReadField(e)); });
      }
    }
    if (!named) throw WireError("a type without a name");
    schema->types_.push_back(std::move(type));
  }
  // The map keys are views of each Type's own name. They stay valid because every Type is a
  // separate heap object that does not move when `types_` grows.
  for (const auto& t : schema->types_)
    if (!schema->type_names_.emplace(t->name, t.get()).second)
      throw WireError(fmt::format("type '{}' is defined twice", t->name));

  for (size_t i = 0; i < raw_fields.size(); ++i) {
    Type& type = *schema->types_[i];
    for (RawField& raw : raw_fields[i]) {
      Field& field = raw.field;
      switch (raw.builtin) {
        case kInteger:
          field.kind = Kind::Integer;
          // With `type` 2 the scale becomes 100; absent or 0 leaves a plain integer with scale 1.
          if (raw.type > 0) {
            if (raw.type > kMaxDecimals)
              throw WireError(fmt::format("field '{}' has {} decimals", field.name, raw.type));
            field.decimals = int(raw.type);
            field.scale = std::pow(10.0, field.decimals);
          }
          break;
        case kBoolean:
          field.kind = Kind::Boolean;
          break;
        case kString:
          field.kind = Kind::String;
          field.binary = raw.type == 1;
          break;
        case kDouble:
          field.kind = Kind::Double;
          break;
        case -1:
          if (raw.type < 0 || raw.type >= int64_t(schema->types_.size()))
            throw WireError(fmt::format("field '{}' refers to no type", field.name));
          field.kind = Kind::Struct;
          field.type = schema->types_[size_t(raw.type)].get();
          break;
        default:
          throw WireError(fmt::format("field '{}' has an unknown kind {}", field.name, raw.builtin));
      }
      // Equal tags are refused as well as descending ones. Find's search and the use of the last
      // field's tag as the largest both depend on this.
      if (!type.fields.empty() && type.fields.back().tag >= field.tag)
        throw WireError(fmt::format("type '{}' has fields out of tag order", type.name));
      type.fields.push_back(std::move(field));
    }
  }

  // Keys last: they name a field of another type, which is complete only now.
  for (size_t i = 0; i < raw_fields.size(); ++i) {
    Type& type = *schema->types_[i];
    // Index k matches in both vectors, since the pass above appended one field for each raw one.
    // The raw field itself has been moved from; only its numbers are still usable.
    for (size_t k = 0; k < raw_fields[i].size(); ++k) {
      const RawField& raw = raw_fields[i][k];
      // Without a key the map flag has no effect.
      if (raw.key < 0) continue;
      Field& field = type.fields[k];
      if (!field.array || field.kind != Kind::Struct)
        throw WireError(fmt::format("field '{}' has a key but is no array of structs", field.name));
      // The key is given as a tag within the element type. It must be a single non-struct value,
      // as it becomes a table key.
      field.key = field.type->Find(raw.key);
      if (!field.key || field.key->array || field.key->kind == Kind::Struct)
        throw WireError(fmt::format("field '{}' has no usable key", field.name));
      if (raw.map) {
        if (field.type->fields.size() != 2)
          throw WireError(fmt::format("map field '{}' needs a type of two fields", field.name));
        // With exactly two fields, the one that is not the key is the value: if the key is
        // fields[0], the value is fields[1].
        field.value = &field.type->fields[field.key == &field.type->fields[0] ? 1 : 0];
      }
    }
  }
  for (auto& t : schema->types_) {
    int64_t max_tag = t->fields.empty() ? -1 : t->fields.back().tag;
    // A type whose largest tag is 256 or more keeps an empty table, which sends every Find to the
    // search.
    if (max_tag >= kDirectTags) continue;
    // Tags 0, 2 and 5 give the table {0, -1, 1, -1, -1, 2}; a type without fields gets an empty
    // one.
    t->by_tag.assign(size_t(max_tag + 1), -1);
    for (size_t k = 0; k < t->fields.size(); ++k) t->by_tag[size_t(t->fields[k].tag)] = int32_t(k);
  }

  // A negative index means the protocol has no such message and gives null; an index past the last
  // type is an error.
  auto type_at = [&](int64_t index, const std::string& name) -> const Type* {
    if (index < 0) return nullptr;
    if (index >= int64_t(schema->types_.size()))
      throw WireError(fmt::format("protocol '{}' refers to no type", name));
    return schema->types_[size_t(index)].get();
  };
  for (std::string_view bytes_of_protocol : protocol_bytes) {
    Protocol p;
    int64_t request = -1, response = -1;
    bool named = false, tagged = false;
    StructReader r(bytes_of_protocol);
    while (r.Next(f)) {
      switch (f.tag) {
        case 0:
          p.name = TextOf(f, "protocol name");
          named = true;
          break;
        case 1:
          p.tag = IntegerOf(f);
          tagged = true;
          break;
        case 2:
          request = IntegerOf(f);
          break;
        case 3:
          response = IntegerOf(f);
          break;
        case 4:
          p.confirm = IntegerOf(f) != 0;
          break;
        default:
          break;
      }
    }
    if (!named || !tagged) throw WireError("a protocol without a name or a tag");
    p.request = type_at(request, p.name);
    p.response = type_at(response, p.name);
    schema->protocols_.push_back(std::move(p));
  }
  // Runs only after `protocols_` is complete: the name keys are views into its elements, and
  // growth of the vector would move them.
  for (size_t i = 0; i < schema->protocols_.size(); ++i) {
    const Protocol& p = schema->protocols_[i];
    if (!schema->protocol_names_.emplace(p.name, i).second ||
        !schema->protocol_tags_.emplace(p.tag, i).second)
      throw WireError(fmt::format("protocol '{}' is defined twice", p.name));
  }
  return schema;
}

const Type* Schema::FindType(std::string_view name) const {
  auto it = type_names_.find(name);
  return it == type_names_.end() ? nullptr : it->second;
}

const Protocol* Schema::FindProtocol(std::string_view name) const {
  auto it = protocol_names_.find(name);
  return it == protocol_names_.end() ? nullptr : &protocols_[it->second];
}

const Protocol* Schema::FindProtocol(int64_t tag) const {
  auto it = protocol_tags_.find(tag);
  return it == protocol_tags_.end() ? nullptr : &protocols_[it->second];
}

std::string Schema::Dump() const {
  static constexpr const char* kKinds[] = {"integer", "boolean", "string", "double", ""};
  std::string out = "=== types ===\n";
  for (const auto& t : types_) {
    out += t->name + "\n";
    for (const Field& f : t->fields) {
      // kKinds is indexed by the value of Kind, so its order must follow that enum.
      std::string kind = f.kind == Kind::Struct ? f.type->name : (f.binary ? "binary" : kKinds[int(f.kind)]);
      out += fmt::format("\t{} ({}) {}{}", f.name, f.tag, f.array ? "*" : "", kind);
      if (f.decimals) out += fmt::format("({})", f.decimals);
      // A keyed array prints its key's name, as in "*Item(id)", while a map prints empty
      // parentheses.
      if (f.key) out += fmt::format("({})", f.value ? "" : f.key->name);
      out += "\n";
    }
  }
  out += "=== protocols ===\n";
  for (const Protocol& p : protocols_) {
    out += fmt::format("\t{} ({})", p.name, p.tag);
    if (p.request) out += " request:" + p.request->name;
    if (p.response) out += " response:" + p.response->name;
    if (p.confirm) out += " response nil";
    out += "\n";
  }
  return out;
}

}  // namespace sproto
