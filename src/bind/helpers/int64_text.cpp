/*
 * Converts 64-bit integers and doubles to and from decimal text through std::from_chars and
 * std::to_chars, which ignore the locale. Integers travel as a uint64_t bit pattern, two's
 * complement when signed, and is_unsigned tells how to read it, so both directions must use the
 * same flag.
 */
#include "bind/helpers/int64_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Kelmora::Int64Text {

bool Parse(std::string_view text, bool is_unsigned, uint64_t& out) {
  bool negative = false;
  size_t i = 0;
  // The sign is taken off here because from_chars accepts neither sign for an unsigned type; a
  // second sign therefore fails.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  uint64_t mag = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), mag);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (is_unsigned) {
    // "-0" still passes as unsigned zero.
    if (negative && mag != 0) return false;
    out = mag;
    return true;
  }
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus.
  if (negative ? mag > (uint64_t(1) << 63) : mag > uint64_t(INT64_MAX)) return false;
  // Negated in unsigned arithmetic, so even the lowest Int64 cannot overflow.
  out = negative ? ~mag + 1 : mag;
  return true;
}

std::string Format(uint64_t v, bool is_unsigned) {
  // The longest texts, signed or unsigned, have 20 characters.
  char buf[24];
  const auto r = is_unsigned ? std::to_chars(buf, buf + sizeof buf, v)
                             : std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
  return std::string(buf, r.ptr);
}

uint64_t FromValue(const engine::Value& v, bool is_unsigned, const char* what) {
  if (v.kind() == engine::Value::String) {
    uint64_t out;
    if (Parse(v.AsString(), is_unsigned, out)) return out;
    throw std::invalid_argument(std::string(what) + ": '" + v.AsString() + "' is not a " +
                                (is_unsigned ? "UInt64" : "Int64"));
  }
  if (v.kind() == engine::Value::Int) {
    const int64_t i = v.AsInt();
    if (is_unsigned && i < 0) throw std::invalid_argument(std::string(what) + ": negative value");
    return static_cast<uint64_t>(i);
  }
  if (v.kind() == engine::Value::Number) {
    const double d = v.AsNumber();
    const double lo = is_unsigned ? 0.0 : -9223372036854775808.0;
    // The upper bounds are exclusive: 2^63 and 2^64 are exact as doubles, the largest integers
    // below them are not.
    const double hi = is_unsigned ? 18446744073709551616.0 : 9223372036854775808.0;
    if (d >= lo && d < hi && d == std::floor(d))
      return is_unsigned ? static_cast<uint64_t>(d) : static_cast<uint64_t>(static_cast<int64_t>(d));
    throw std::invalid_argument(std::string(what) + ": " + FormatNumber(d) +
                                " is not a whole number in range");
  }
  throw std::invalid_argument(std::string(what) + ": number or decimal text expected");
}

std::string FormatNumber(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // The shortest form of a double needs at most 24 characters.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace Kelmora::Int64Text
