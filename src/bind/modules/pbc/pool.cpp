/*
 * Builds the type pool from serialized descriptor sets, reading them field by field with Reader.
 * Register first gathers the types of all new files into a Parsed, then resolves type names,
 * packing and defaults against the pool and the set together, and changes the pool's members last.
 * Fields are resolved late because a type may be used before the place where it is declared. The
 * lookup maps hold views and raw pointers into the types, so a type must keep its heap address and
 * its fields vector must not grow once it is parsed.
 */
#include "bind/modules/pbc/pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bind/modules/pbc/wire.h"

namespace pbc {

namespace {

// Bounds the recursion over types declared inside types; kMaxDepth in message.h separately limits
// how deep values nest.
constexpr int kMaxNesting = 64;

// What is known of a field before all type names are; Register uses it to finish the FieldDef and
// then drops it.
struct PendingField {
  FieldDef* field = nullptr;
  std::string scope;  // the message the field is declared in, for relative type names
  // A descriptor may give a type name without a type. Register then tells message from enum by
  // what the name finds.
  bool has_type = false;
  bool has_default = false;
  std::string default_text;
  int packed_option = -1;  // -1 unset, 0 false, 1 true
};

struct Parsed {
  std::vector<std::unique_ptr<MessageType>> messages;
  std::vector<std::unique_ptr<EnumType>> enums;
  // One flat list for all messages, nested ones included; proto3 runs parallel to it, index for
  // index.
  std::vector<PendingField> fields;
  std::vector<bool> proto3;  // per pending field
};

// The scope is empty for a file without a package: "pkg" and "Foo" give "pkg.Foo", while "" and
// "Foo" give plain "Foo".
std::string Join(const std::string& scope, std::string_view name) {
  return scope.empty() ? std::string(name) : scope + "." + std::string(name);
}

void ParseEnum(std::string_view bytes, const std::string& scope, Parsed& out) {
  auto e = std::make_unique<EnumType>();
  Reader r(bytes);
  uint32_t n;
  int w;
  while (r.NextField(n, w)) {
    if (n == 1 && w == kWireBytes) {
      e->name = Join(scope, r.Bytes());
    } else if (n == 2 && w == kWireBytes) {
      Reader v(r.Bytes());
      std::string name;
      int32_t number = 0;
      // Sharing n and w with the outer loop does no harm, as that loop sets both afresh before it
      // reads them again.
      while (v.NextField(n, w)) {
        if (n == 1 && w == kWireBytes)
          name = std::string(v.Bytes());
        else if (n == 2 && w == kWireVarint)
          number = int32_t(v.Varint());
        else
          v.Skip(w);
      }
      e->values.emplace_back(name, number);
    } else {
      r.Skip(w);
    }
  }
  // Register takes the first value as the default of an enum field, so there has to be one.
  if (e->name.empty() || e->values.empty()) throw DecodeError("an enum without a name or values");
  for (const auto& [name, number] : e->values) {
    e->by_name.emplace(name, number);
    // emplace keeps what is there: with A = 1 and B = 1 both names find 1, but 1 finds A.
    e->by_number.emplace(number, name);
  }
  out.enums.push_back(std::move(e));
}

void ParseField(std::string_view bytes, MessageType& m, bool proto3, Parsed& out) {
  FieldDef f;
  PendingField p;
  p.scope = m.name;
  // Label 3 means repeated; any other label, or none, makes the field singular.
  int label = 1;
  Reader r(bytes);
  uint32_t n;
  int w;
  while (r.NextField(n, w)) {
    if (n == 1 && w == kWireBytes) {
      f.name = std::string(r.Bytes());
    } else if (n == 3 && w == kWireVarint) {
      f.number = uint32_t(r.Varint());
    } else if (n == 4 && w == kWireVarint) {
      label = int(r.Varint());
    } else if (n == 5 && w == kWireVarint) {
      f.type = int(r.Varint());
      p.has_type = true;
    } else if (n == 6 && w == kWireBytes) {
      f.type_name = std::string(r.Bytes());
    } else if (n == 7 && w == kWireBytes) {
      p.default_text = std::string(r.Bytes());
      p.has_default = true;
    } else if (n == 8 && w == kWireBytes) {
      Reader o(r.Bytes());
      while (o.NextField(n, w)) {
        if (n == 2 && w == kWireVarint)
          p.packed_option = o.Varint() != 0;
        else
          o.Skip(w);
      }
    } else {
      r.Skip(w);
    }
  }
  // A key carries the wire type in its low three bits, which leaves 29 bits for the number:
  // 536870911 at most.
  if (f.name.empty() || f.number == 0 || f.number > 0x1fffffff)
    throw DecodeError(fmt::format("a field of '{}' without a name or a valid number", m.name));
  if (p.has_type && (f.type < kDouble || f.type > kSInt64 || f.type == kGroup))
    throw DecodeError(fmt::format("field '{}.{}' has an unsupported type {}", m.name, f.name, f.type));
  if (!p.has_type && f.type_name.empty())
    throw DecodeError(fmt::format("field '{}.{}' has no type", m.name, f.name));
  f.repeated = label == 3;
  m.fields.push_back(std::move(f));
  // The three lists grow together, so ParseMessage can match the pending entries to m.fields by
  // position.
  out.fields.push_back(p);
  out.proto3.push_back(proto3);
}

void ParseMessage(std::string_view bytes, const std::string& scope, bool proto3, Parsed& out, int depth) {
  if (depth > kMaxNesting) throw DecodeError("message types nest too deep");
  auto m = std::make_unique<MessageType>();
  // The parts are collected first and parsed after the loop, because the message's name, which
  // scopes them all, may come later in the bytes.
  std::vector<std::string_view> fields, nested, enums;
  Reader r(bytes);
  uint32_t n;
  int w;
  while (r.NextField(n, w)) {
    if (w != kWireBytes) {
      r.Skip(w);
      continue;
    }
    std::string_view v = r.Bytes();
    if (n == 1) m->name = Join(scope, v);
    if (n == 2) fields.push_back(v);
    if (n == 3) nested.push_back(v);
    if (n == 4) enums.push_back(v);
  }
  if (m->name.empty()) throw DecodeError("a message type without a name");
  size_t first = out.fields.size();
  m->fields.reserve(fields.size());
  for (std::string_view f : fields) ParseField(f, *m, proto3, out);
  // The pointers are taken once all fields are in place, as a growing vector would move them. The
  // later move of m hands over the owner pointer and leaves the fields where they are.
  for (size_t i = 0; i < m->fields.size(); ++i) out.fields[first + i].field = &m->fields[i];
  for (std::string_view e : enums) ParseEnum(e, m->name, out);
  for (std::string_view t : nested) ParseMessage(t, m->name, proto3, out, depth + 1);
  out.messages.push_back(std::move(m));
}

// Bytes defaults are C-escaped in the descriptor.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    if (c >= '0' && c <= '7') {
      int v = 0;
      // Takes at most three octal digits: \101 gives 65, the letter A, and a fourth digit would be
      // an ordinary character. The loop stops one past the last digit, so i steps back for the
      // outer ++i.
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
      --i;
      out.push_back(char(v));
    } else if (c == 'x') {
      int v = 0;
      while (i + 1 < s.size() && std::isxdigit(uint8_t(s[i + 1]))) {
        char h = s[++i];
        v = v * 16 + (std::isdigit(uint8_t(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
      }
      out.push_back(char(v));
    } else {
      // The two strings pair up by position. Characters not in kFrom, such as quotes and the
      // backslash, stand for themselves.
      static constexpr std::string_view kFrom = "nrtabfv", kTo = "\n\r\t\a\b\f\v";
      size_t at = kFrom.find(c);
      out.push_back(at == std::string_view::npos ? c : kTo[at]);
    }
  }
  return out;
}

void ParseDefault(FieldDef& f, const std::string& text) {
  switch (f.type) {
    case kString:
      f.default_bytes = text;
      return;
    case kBytes:
      f.default_bytes = Unescape(text);
      return;
    case kBool:
      f.default_bits = text == "true";
      return;
    case kEnum: {
      auto it = f.enumeration->by_name.find(text);
      if (it == f.enumeration->by_name.end())
        throw DecodeError(fmt::format("field '{}' defaults to an unknown enum value '{}'", f.name, text));
      // Sign-extended, so a default of -1 sets all 64 bits, as in a varint read from the wire.
      f.default_bits = uint64_t(int64_t(it->second));
      return;
    }
    case kFloat:
    case kDouble:
      f.default_real = text == "inf"    ? INFINITY
                       : text == "-inf" ? -INFINITY
                       : text == "nan"  ? NAN
                                        : std::strtod(text.c_str(), nullptr);
      return;
    case kUInt32:
    case kUInt64:
    case kFixed32:
    case kFixed64:
      // The signed parse below stops at 2^63 - 1, too low for large uint64 defaults.
      f.default_bits = std::strtoull(text.c_str(), nullptr, 0);
      return;
    default:
      f.default_bits = uint64_t(std::strtoll(text.c_str(), nullptr, 0));
      return;
  }
}

}  // namespace

int FieldDef::Code() const {
  int code = kCodeNone;
  switch (type) {
    case kDouble:
    case kFloat:
      code = kCodeReal;
      break;
    case kInt64:
    case kSInt64:
      code = kCodeInt64;
      break;
    case kUInt32:
    case kUInt64:
      code = kCodeUInt;
      break;
    case kInt32:
    case kSInt32:
      code = kCodeInt;
      break;
    case kFixed64:
    case kSFixed64:
      code = kCodeFixed64;
      break;
    case kFixed32:
    case kSFixed32:
      code = kCodeFixed32;
      break;
    case kBool:
      code = kCodeBool;
      break;
    case kString:
      code = kCodeString;
      break;
    case kBytes:
      code = kCodeBytes;
      break;
    case kEnum:
      code = kCodeEnum;
      break;
    case kMessage:
      code = kCodeMessage;
      break;
    default:
      break;
  }
  // The flag lies above all plain codes, so both can be read back: a repeated string is 5 | 128 =
  // 133.
  return repeated ? code | kRepeatedFlag : code;
}

int FieldDef::WireType() const {
  switch (type) {
    case kDouble:
    case kFixed64:
    case kSFixed64:
      return kWireFixed64;
    case kFloat:
    case kFixed32:
    case kSFixed32:
      return kWireFixed32;
    case kString:
    case kBytes:
    case kMessage:
      return kWireBytes;
    default:
      return kWireVarint;
  }
}

bool FieldDef::Packable() const { return type != kString && type != kBytes && type != kMessage; }

void Pool::Register(std::string_view bytes) {
  Parsed parsed;
  std::vector<std::string> new_files;
  Reader set(bytes);
  uint32_t n;
  int w;
  while (set.NextField(n, w)) {
    if (n != 1 || w != kWireBytes) {
      set.Skip(w);
      continue;
    }
    Reader file(set.Bytes());
    std::string name, package;
    bool proto3 = false;
    std::vector<std::string_view> messages, enums;
    while (file.NextField(n, w)) {
      if (w != kWireBytes) {
        file.Skip(w);
        continue;
      }
      std::string_view v = file.Bytes();
      if (n == 1) name = std::string(v);
      if (n == 2) package = std::string(v);
      if (n == 4) messages.push_back(v);
      if (n == 5) enums.push_back(v);
      if (n == 12) proto3 = v == "proto3";
    }
    // Files are told apart by name alone. Sets that share an import can therefore be registered
    // one after the other without defining its types twice.
    if (files_.count(name) || std::find(new_files.begin(), new_files.end(), name) != new_files.end())
      continue;
    new_files.push_back(name);
    // Done after the whole file is read, since package and syntax may follow the types in the
    // bytes.
    for (std::string_view e : enums) ParseEnum(e, package, parsed);
    for (std::string_view m : messages) ParseMessage(m, package, proto3, parsed, 0);
  }

  // Names of the pool and of this set together; nothing is committed before all resolve.
  auto messages = message_names_;
  auto enums = enum_names_;
  // The keys are views of names inside heap objects, so they stay good when the owner pointers
  // move into the pool at the end.
  for (const auto& m : parsed.messages)
    if (!messages.emplace(m->name, m.get()).second)
      throw DecodeError(fmt::format("message type '{}' is defined twice", m->name));
  for (const auto& e : parsed.enums)
    if (!enums.emplace(e->name, e.get()).second)
      throw DecodeError(fmt::format("enum type '{}' is defined twice", e->name));
  for (size_t i = 0; i < parsed.fields.size(); ++i) {
    PendingField& p = parsed.fields[i];
    FieldDef& f = *p.field;
    if (!f.type_name.empty()) {
      const MessageType* m = nullptr;
      const EnumType* e = nullptr;
      std::string found;
      if (f.type_name[0] == '.') {
        found = f.type_name.substr(1);
        if (auto it = messages.find(found); it != messages.end()) m = it->second;
        if (auto it = enums.find(found); it != enums.end()) e = it->second;
      } else {
        // A relative name: look in the declaring scope, then in each enclosing one.
        std::string scope = p.scope;
        // A field in a.b.M that names T tries a.b.M.T, a.b.T, a.T and T, and stops at the first
        // hit.
        while (!m && !e) {
          found = Join(scope, f.type_name);
          if (auto it = messages.find(found); it != messages.end()) m = it->second;
          if (auto it = enums.find(found); it != enums.end()) e = it->second;
          if (scope.empty()) break;
          size_t dot = scope.rfind('.');
          scope = dot == std::string::npos ? "" : scope.substr(0, dot);
        }
      }
      // A name that finds nothing makes the field an enum here, and the missing e then throws
      // below.
      if (!p.has_type) f.type = m ? kMessage : kEnum;
      if (f.type == kMessage && !m)
        throw DecodeError(fmt::format("field '{}' names an unknown message type '{}'", f.name, f.type_name));
      if (f.type == kEnum && !e)
        throw DecodeError(fmt::format("field '{}' names an unknown enum type '{}'", f.name, f.type_name));
      f.message = f.type == kMessage ? m : nullptr;
      f.enumeration = f.type == kEnum ? e : nullptr;
      // From here on the name is full and has no leading dot, the form EnvType and Decode give to
      // Lua.
      f.type_name = found;
    } else if (f.type == kMessage || f.type == kEnum) {
      throw DecodeError(fmt::format("field '{}' has no type name", f.name));
    }
    // proto3 packs numeric lists unless the option says false, proto2 only if it says true. This
    // steers writing; ForEachValue reads both forms.
    f.packed =
        f.repeated && f.Packable() && (p.packed_option == 1 || (parsed.proto3[i] && p.packed_option != 0));
    // Must follow the type lookup, as an enum default is found by name in f.enumeration. Without a
    // default text, a singular enum takes its first declared value, whatever its number.
    if (p.has_default)
      ParseDefault(f, p.default_text);
    else if (f.type == kEnum && !f.repeated)
      f.default_bits = uint64_t(int64_t(f.enumeration->values.front().second));
  }
  // Indexed last, when the fields have settled: the maps keep pointers to them and views of their
  // names.
  for (auto& m : parsed.messages) {
    for (const FieldDef& f : m->fields) {
      if (!m->by_name.emplace(f.name, &f).second || !m->by_number.emplace(f.number, &f).second)
        throw DecodeError(
            fmt::format("message '{}' has two fields named '{}' or numbered {}", m->name, f.name, f.number));
    }
  }

  // All checks that reject a set lie above this point; what follows just moves the results in.
  message_names_ = std::move(messages);
  enum_names_ = std::move(enums);
  for (auto& m : parsed.messages) messages_.push_back(std::move(m));
  for (auto& e : parsed.enums) enums_.push_back(std::move(e));
  for (auto& f : new_files) files_.insert(std::move(f));
}

// Takes names with or without the leading dot. Register only adds types, so the pointer lasts as
// long as the pool.
const MessageType* Pool::FindMessage(std::string_view name) const {
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  auto it = message_names_.find(name);
  return it == message_names_.end() ? nullptr : it->second;
}

const EnumType* Pool::FindEnum(std::string_view name) const {
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  auto it = enum_names_.find(name);
  return it == enum_names_.end() ? nullptr : it->second;
}

}  // namespace pbc
