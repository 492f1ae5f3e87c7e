#pragma once
// A compiled sproto schema (the bytes the schema parser produces): its struct types, their
// fields, and the protocols that pair a request type with a response type.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sproto {

enum class Kind { Integer, Boolean, String, Double, Struct };

struct Type;

struct Field {
  std::string name;
  int64_t tag = 0;
  Kind kind = Kind::Integer;
  bool array = false;
  bool binary = false;           // a string field holding bytes
  int decimals = 0;              // an integer field as fixed point with this many decimals
  double scale = 1;              // 10^decimals
  const Type* type = nullptr;    // Kind::Struct
  const Field* key = nullptr;    // an array of structs read as a table keyed by this field
  const Field* value = nullptr;  // a two-field map: the field that holds the value
};

struct Type {
  uint64_t id = 0;  // unique in the process, never reused
  std::string name;
  std::vector<Field> fields;  // ascending tags
  // Field by tag: direct for tags below the size of this table, else a search of `fields`.
  std::vector<int32_t> by_tag;
  const Field* Find(int64_t tag) const;
};

struct Protocol {
  std::string name;
  int64_t tag = 0;
  const Type* request = nullptr;
  const Type* response = nullptr;
  bool confirm = false;  // answered without a response message
};

class Schema {
 public:
  // Throws WireError when the bytes are not a well-formed compiled schema.
  static std::unique_ptr<Schema> Load(std::string_view bytes);

  const Type* FindType(std::string_view name) const;
  const Protocol* FindProtocol(std::string_view name) const;
  const Protocol* FindProtocol(int64_t tag) const;
  const std::vector<std::unique_ptr<Type>>& types() const { return types_; }
  const std::vector<Protocol>& protocols() const { return protocols_; }
  // A readable listing of types and protocols.
  std::string Dump() const;

 private:
  std::vector<std::unique_ptr<Type>> types_;
  std::vector<Protocol> protocols_;
  std::unordered_map<std::string_view, const Type*> type_names_;
  std::unordered_map<std::string_view, size_t> protocol_names_;
  std::unordered_map<int64_t, size_t> protocol_tags_;
};

}  // namespace sproto
