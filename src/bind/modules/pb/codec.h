#pragma once
// Messages between Lua tables and the wire format, as the options of the module say.
#include <string>
#include <string_view>
#include <vector>

#include "bind/lua.h"
#include "bind/modules/pb/context.h"
#include "bind/modules/pb/schema.h"
#include "bind/modules/pb/wire.h"

namespace bind::pb {

// Works on one state's schema; `env` is the stack index of the state's cache table. Failures
// throw CodecError; Lua errors raised by hooks pass through.
class Codec {
 public:
  Codec(lua_State* L, const Options& opt, const Schema& schema, int env);

  // Appends the encoding of the table at `idx`, a message of type `t`.
  void Encode(const Type& t, int idx, std::string& out);
  // Encodes `count` values from stack index `first` as the fields of `t` in number order.
  void EncodeFields(const Type& t, int first, int count, std::string& out);
  // Decodes `data` as `t` into the table at `idx` (a new one when `idx` is 0) and leaves the
  // message (or what a hook made of it) on top of the stack.
  void Decode(const Type& t, std::string_view data, int idx);
  // Pushes the default-value table of `t`.
  void PushDefaults(const Type& t);
  // Pushes the default value of one field, or nothing and false when it has none.
  bool PushFieldDefault(const Field& f, bool proto3);

 private:
  struct Scalar {
    uint64_t bits = 0;
    std::string_view str;
  };

  int PushNames(const Type& t);
  Kind ResolveKind(const Field& f, const Type*& sub) const;
  int Hooked(const Type& t, int idx);

  void EncodeMessage(const Type& t, int idx, std::string& out, int depth);
  void EncodeField(const Field& f, int idx, std::string& out, int depth);
  void EncodeSingle(const Field& f, Kind k, const Type* sub, int idx, std::string& out, int depth,
                    bool always);
  void EncodeMap(const Field& f, const Type& entry, int idx, std::string& out, int depth);
  void ToScalar(const Field& f, Kind k, const Type* sub, int idx, Scalar& s);

  void NewMessage(const Type& t, int depth);
  // Gives the message at `msg` its default values as the options say; `only_missing` keeps
  // what a table given to decode into already holds.
  void ApplyDefaults(const Type& t, int msg, bool only_missing);
  void DecodeMessage(const Type& t, std::string_view data, int idx, int depth);
  void DecodeField(const Type& t, const Field& f, int names, int idx, Reader& r, uint32_t wire, int depth);
  void DecodeMapEntry(const Field& f, const Type& entry, int map, std::string_view data, int depth);
  void PushScalar(Kind k, const Type* sub, Reader& r);
  void PushZero(Kind k, const Type* sub, int depth);
  void FinishMessage(const Type& t);
  std::string_view ReadBytes(Reader& r);
  [[noreturn]] void Mismatch(const char* at, Kind k, const Type* sub, uint32_t wire);
  size_t Offset(const char* p) const { return static_cast<size_t>(p - origin_) + 1; }

  lua_State* L;
  const Options& opt_;
  const Schema& schema_;
  int env_;
  const char* origin_ = nullptr;
  int hooks_ = 0;     // stack index of the decode or encode hook table, 0 when hooks are off
  int array_mt_ = 0;  // stack indexes of the "*array" and "*map" metatables, 0 when unset
  int map_mt_ = 0;
  std::vector<const Type*> filling_;  // types whose default sub-messages are being made
};

}  // namespace bind::pb
