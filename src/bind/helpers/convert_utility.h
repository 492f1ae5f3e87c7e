#pragma once
// Conversions for scripts: numbers to and from text in the invariant culture (a '.' decimal
// point, no grouping, whatever the device's locale), exact 64-bit integers as decimal text,
// and base-64.
#include <string>

#include "engine/core/reflection.h"
#include "engine/core/value.h"

namespace Kelmora {

class ConvertUtility : public engine::Object {
  ENGINE_OBJECT(ConvertUtility, engine::Object)

 public:
  // The shortest text that reads back as the same number ("0.1", "42", "1e+21", "NaN").
  static std::string NumberToString(double n);
  // `decimals` digits after the point (0 to 17), rounded.
  static std::string NumberToFixed(double n, int decimals);
  // The number the text writes, or nil; spaces around it are allowed, nothing else.
  static engine::Value ParseNumber(const std::string& text);

  // Decimal text of a 64-bit integer in its canonical form ("-0012" -> "-12"), or nil when it
  // is malformed or out of range.
  static engine::Value ParseInt64(const std::string& text);
  static engine::Value ParseUInt64(const std::string& text);
  // A signed 64-bit integer from / to its high (signed) and low (unsigned) 32 bits.
  static std::string Int64FromHighLow(double high, double low);
  static double Int64High(const std::string& text);
  static double Int64Low(const std::string& text);
  // -1, 0 or 1 as a is less than, equal to or greater than b (both decimal Int64 text).
  static int CompareInt64(const std::string& a, const std::string& b);

  static std::string ToBase64(const std::string& bytes);
  // The bytes, or nil when the text is not base-64 (padding optional, no other characters).
  static engine::Value FromBase64(const std::string& text);

  static void Reflect(engine::ClassBuilder<ConvertUtility>& c);
};

}  // namespace Kelmora
