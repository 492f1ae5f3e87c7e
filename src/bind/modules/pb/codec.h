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
  void Encode(const Type& t, int idx, ByteBuffer& out);
  // Encodes `count` values from stack index `first` as the fields of `t` in number order.
  void EncodeFields(const Type& t, int first, int count, ByteBuffer& out);
  // Decodes `data` as `t` into the table at `idx` (a new one when `idx` is 0) and leaves the
  // message (or what a hook made of it) on top of the stack.
  void Decode(const Type& t, std::string_view data, int idx);
  // Decodes `data` as `t` and pushes its field values in number order (nothing runs the hook
  // of `t` itself); a field the data leaves out gives its default: a scalar's default value,
  // a message's (or a repeated or map field's element's) default message, nil when the options
  // fill in no defaults. Returns the count.
  int UnpackFields(const Type& t, std::string_view data);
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

  void EncodeMessage(const Type& t, int idx, ByteBuffer& out, int depth);
  void EncodeField(const Field& f, int idx, int type, ByteBuffer& out, int depth);
  bool FastInteger(const Field& f, double d, ByteBuffer& out);
  void EncodeSingle(const Field& f, Kind k, const Type* sub, int idx, ByteBuffer& out, int depth,
                    bool always);
  void EncodeMap(const Field& f, const Type& entry, int idx, ByteBuffer& out, int depth);
  void ToScalar(const Field& f, Kind k, const Type* sub, int idx, int type, Scalar& s);
  void WriteScalar(const Field& f, Kind k, const Scalar& s, ByteBuffer& out, bool always);

  // Which fields of a message the data held: their defaults are not needed.
  class SeenFields {
   public:
    explicit SeenFields(size_t n) : bits_(small_) {
      if (n > 64 * std::size(small_)) {
        big_.assign((n + 63) / 64, 0);
        bits_ = big_.data();
      }
    }
    void Set(size_t i) { bits_[i >> 6] |= uint64_t(1) << (i & 63); }
    bool Test(size_t i) const { return (bits_[i >> 6] >> (i & 63)) & 1; }

   private:
    uint64_t small_[4] = {};
    std::vector<uint64_t> big_;
    uint64_t* bits_;
  };
  // The repeated field whose list (or map) sits in stack slot `slot`, holding `count` items.
  struct Repeated {
    const Field* field;
    int slot;
    int count;
  };

  DefaultsMode ModeFor(const Type& t) const;
  // Pushes the hook table and the list and map metatables the options ask for.
  void BeginDecode(std::string_view data);
  // A new message table; its default values go in now unless decoding follows.
  void NewMessage(const Type& t, int depth, bool decoded_next);
  // Copies default values into the message at `msg` (when the options say so) for fields not
  // `seen`; `only_missing` keeps what a table given to decode into already holds. `names` is
  // the stack index of the type's names, or 0.
  void FillDefaults(const Type& t, int msg, int names, const SeenFields* seen, bool only_missing);
  void DecodeMessage(const Type& t, std::string_view data, int idx, int depth, bool only_missing);
  void DecodeField(const Type& t, const Field& f, int names, int idx, Reader& r, uint32_t wire, int depth,
                   Repeated& rep);
  void DecodeMapEntry(const Field& f, const Type& entry, int map, std::string_view data, int depth);
  void PushScalar(Kind k, const Type* sub, Reader& r);
  void PushZero(Kind k, const Type* sub, int depth);
  void FinishValue(const Type& t);
  std::string_view ReadBytes(Reader& r);
  [[noreturn]] void Mismatch(const Field& f, const char* at, Kind k, const Type* sub, uint32_t wire);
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
  bool unpacking_ = false;            // UnpackFields: the top message keeps absent lists nil
};

}  // namespace bind::pb
