#pragma once
// A byte buffer for scripts: integers of every width in either byte order, floats, strings with
// a length prefix, raw bytes, a read/write position and the whole content as a Lua string.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace Kelmora {

class ByteBuffer : public engine::Object {
  ENGINE_OBJECT(ByteBuffer, engine::Object)

 public:
  // A buffer holding `bytes`, positioned at its start.
  static std::shared_ptr<ByteBuffer> FromString(const std::string& bytes);

  // Multi-byte values are little-endian unless this is set.
  bool BigEndian = false;

  int Position() const { return static_cast<int>(pos_); }
  // Moves the position; 0 up to Length (beyond is an error).
  void SetPosition(int pos);
  int Length() const { return static_cast<int>(bytes_.size()); }
  int Remaining() const { return static_cast<int>(bytes_.size() - pos_); }

  // Writes go at the position (overwriting, or growing the buffer) and move it on. Integer
  // writes refuse values outside their width; 64-bit ones also take decimal text, exactly.
  void WriteByte(double v);
  void WriteSByte(double v);
  void WriteInt16(double v);
  void WriteUInt16(double v);
  void WriteInt32(double v);
  void WriteUInt32(double v);
  void WriteInt64(const engine::Value& v);
  void WriteUInt64(const engine::Value& v);
  void WriteFloat(double v);
  void WriteDouble(double v);
  void WriteBool(bool v);
  // A UInt16 byte length then the bytes (strings over 65535 bytes are refused); the Long forms
  // use a UInt32 length.
  void WriteString(const std::string& s);
  void WriteLongString(const std::string& s);
  void WriteBytes(const std::string& s);

  // Reads take from the position and move it on; reading past the end is an error and leaves
  // the position where it was. 64-bit reads give a number (exact up to 2^53); the Text forms
  // give the exact decimal text.
  int ReadByte();
  int ReadSByte();
  int ReadInt16();
  int ReadUInt16();
  int ReadInt32();
  double ReadUInt32();
  double ReadInt64();
  double ReadUInt64();
  std::string ReadInt64Text();
  std::string ReadUInt64Text();
  double ReadFloat();
  double ReadDouble();
  bool ReadBool();
  std::string ReadString();
  std::string ReadLongString();
  std::string ReadBytes(int count);

  // The whole content, whatever the position.
  std::string ToBytes() const { return bytes_; }
  // Empties the buffer (the byte order stays).
  void Clear();

  static void Reflect(engine::ClassBuilder<ByteBuffer>& c);

 private:
  void Put(uint64_t v, int width);
  uint64_t Take(int width);
  const char* TakeRaw(size_t n);
  std::string ReadPrefixed(int width);
  void PutRaw(const char* p, size_t n);

  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace Kelmora
