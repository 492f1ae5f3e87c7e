#pragma once
// The message and enum types registered from serialized FileDescriptorSets (what `protoc -o`
// writes), by full name without the leading dot ("pkg.Outer.Inner").
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pbc {

// Field types as descriptor.proto numbers them.
enum FieldType {
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUInt64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kGroup = 10,
  kMessage = 11,
  kBytes = 12,
  kUInt32 = 13,
  kEnum = 14,
  kSFixed32 = 15,
  kSFixed64 = 16,
  kSInt32 = 17,
  kSInt64 = 18,
};

// The type codes the Lua wrapper dispatches on; kRepeatedFlag is added for repeated fields.
enum TypeCode {
  kCodeNone = 0,
  kCodeInt = 1,
  kCodeReal = 2,
  kCodeBool = 3,
  kCodeEnum = 4,
  kCodeString = 5,
  kCodeMessage = 6,
  kCodeFixed64 = 7,
  kCodeFixed32 = 8,
  kCodeBytes = 9,
  kCodeInt64 = 10,
  kCodeUInt = 11,
  kRepeatedFlag = 128,
};

struct EnumType {
  std::string name;
  std::vector<std::pair<std::string, int32_t>> values;  // declaration order
  std::unordered_map<std::string, int32_t> by_name;
  std::unordered_map<int32_t, std::string> by_number;  // the first name of each number
};

struct MessageType;

struct FieldDef {
  std::string name;
  uint32_t number = 0;
  int type = 0;  // FieldType
  bool repeated = false;
  bool packed = false;
  std::string type_name;  // message or enum type, full name
  const MessageType* message = nullptr;
  const EnumType* enumeration = nullptr;
  // Default of a singular scalar: the number (integers as two's complement bits), or the bytes.
  uint64_t default_bits = 0;
  double default_real = 0;
  std::string default_bytes;

  int Code() const;       // TypeCode, with kRepeatedFlag
  int WireType() const;   // of one unpacked value
  bool Packable() const;  // numeric: may come packed
};

struct MessageType {
  std::string name;
  std::vector<FieldDef> fields;
  std::unordered_map<std::string_view, const FieldDef*> by_name;
  std::unordered_map<uint32_t, const FieldDef*> by_number;
  const FieldDef* Field(std::string_view n) const {
    auto it = by_name.find(n);
    return it == by_name.end() ? nullptr : it->second;
  }
};

class Pool {
 public:
  // Registers every file of a FileDescriptorSet; files already registered are skipped. Throws
  // DecodeError and registers nothing of the set when it does not parse or a type it names is
  // nowhere to be found.
  void Register(std::string_view bytes);
  const MessageType* FindMessage(std::string_view name) const;
  const EnumType* FindEnum(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<MessageType>> messages_;
  std::vector<std::unique_ptr<EnumType>> enums_;
  std::unordered_map<std::string_view, const MessageType*> message_names_;
  std::unordered_map<std::string_view, const EnumType*> enum_names_;
  std::set<std::string> files_;
};

}  // namespace pbc
