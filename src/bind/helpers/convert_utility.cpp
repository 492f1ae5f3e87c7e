/*
 * Stateless conversions for scripts between numbers, 64-bit integers, raw bytes and text.
 * Int64Text does the integer parsing and the shortest number format; the trimming, the split into
 * 32-bit halves and the base-64 coding are done here. Malformed text gives nil from the Parse
 * functions and FromBase64, but throws std::invalid_argument from Int64High, Int64Low and
 * CompareInt64.
 */
#include "bind/helpers/convert_utility.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "bind/helpers/int64_text.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ConvertUtility, "Kelmora.ConvertUtility")

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of indexing kBase64. '=' gives -1 like any other foreign character, so padding in
// the middle of a text makes FromBase64 fail.
int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int64_t CheckedInt64(const std::string& text, const char* what) {
  uint64_t v;
  if (!Int64Text::Parse(text, false, v))
    throw std::invalid_argument(std::string(what) + ": '" + text + "' is not an Int64");
  return static_cast<int64_t>(v);
}

}  // namespace

std::string ConvertUtility::NumberToString(double n) { return Int64Text::FormatNumber(n); }

std::string ConvertUtility::NumberToFixed(double n, int decimals) {
  if (decimals < 0 || decimals > 17) throw std::invalid_argument("NumberToFixed: decimals must be 0 to 17");
  // Values without digits to round keep the words FormatNumber uses for them.
  if (!std::isfinite(n)) return Int64Text::FormatNumber(n);
  // Room for the longest result: a sign, 309 digits before the point, the point and 17 decimals
  // make 328 characters.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

engine::Value ConvertUtility::ParseNumber(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b < e && text[b] == '+') ++b;  // from_chars takes no plus sign
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, d);
  // The parse must stop exactly at the trimmed end: "12abc" stops after the 2 and gives nil, as do
  // an empty text and an overflow such as "1e999".
  if (b == e || ec != std::errc() || end != text.data() + e) return engine::Value();
  return d;
}

engine::Value ConvertUtility::ParseInt64(const std::string& text) {
  uint64_t v;
  if (!Int64Text::Parse(text, false, v)) return engine::Value();
  // Returned as text, since a double holds integers exactly only up to 2^53.
  return Int64Text::Format(v, false);
}

engine::Value ConvertUtility::ParseUInt64(const std::string& text) {
  uint64_t v;
  if (!Int64Text::Parse(text, true, v)) return engine::Value();
  return Int64Text::Format(v, true);
}

std::string ConvertUtility::Int64FromHighLow(double high, double low) {
  // The high half may be written signed or unsigned: -1 and 4294967295 mean the same bits. NaN
  // fails the negated comparisons and is refused.
  if (!(high >= -2147483648.0 && high <= 4294967295.0) || !(low >= 0 && low <= 4294967295.0) ||
      high != std::floor(high) || low != std::floor(low))
    throw std::invalid_argument("Int64FromHighLow: the halves must be whole 32-bit numbers");
  // Cast through int64_t because converting a negative double straight to an unsigned type is
  // undefined. Halves 1 and 5 give "4294967301"; -1 and 4294967295 give "-1".
  const auto hi = static_cast<uint32_t>(static_cast<int64_t>(high));
  return Int64Text::Format(uint64_t(hi) << 32 | static_cast<uint32_t>(low), false);
}

double ConvertUtility::Int64High(const std::string& text) {
  // The shift is done on the unsigned pattern and the upper half is then read as signed: "-1"
  // gives -1 here and 4294967295 from Int64Low.
  return static_cast<int32_t>(static_cast<uint64_t>(CheckedInt64(text, "Int64High")) >> 32);
}

double ConvertUtility::Int64Low(const std::string& text) {
  return static_cast<uint32_t>(static_cast<uint64_t>(CheckedInt64(text, "Int64Low")));
}

int ConvertUtility::CompareInt64(const std::string& a, const std::string& b) {
  // Compared as integers, not as text, so "10" is greater than "9" and "+5" equals "05".
  const int64_t x = CheckedInt64(a, "CompareInt64"), y = CheckedInt64(b, "CompareInt64");
  return x < y ? -1 : x > y ? 1 : 0;
}

std::string ConvertUtility::ToBase64(const std::string& bytes) {
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Three bytes form 24 bits, cut into four 6-bit digits from the top: "Man" becomes "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v =
        uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(v >> s) & 63]);
  }
  // One byte left gives two digits and "==", two bytes give three digits and one '=': "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

engine::Value ConvertUtility::FromBase64(const std::string& text) {
  size_t n = text.size();
  // Takes off at most two padding characters: "TQ==" goes from 4 to 3 to 2.
  if (n % 4 == 0 && n >= 1 && text[n - 1] == '=') --n;
  if (n % 4 == 3 && n >= 1 && text[n - 1] == '=') --n;
  // A single digit left over carries 6 bits, too few for a byte, so such a length cannot be valid.
  if (n % 4 == 1) return engine::Value();
  std::string out;
  out.reserve(n * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = Base64Digit(text[i]);
    if (d < 0) return engine::Value();
    // Bits of bytes already written are shifted out at the top. For "TQ" acc is 1232 with 12 bits,
    // giving 1232 >> 4 = 77, which is 'M'; the 4 bits left at the end are ignored.
    acc = acc << 6 | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits));
    }
  }
  return out;
}

void ConvertUtility::Reflect(engine::ClassBuilder<ConvertUtility>& c) {
  c.StaticMethod("NumberToString", &ConvertUtility::NumberToString);
  c.StaticMethod("NumberToFixed", &ConvertUtility::NumberToFixed);
  c.StaticMethod("ParseNumber", &ConvertUtility::ParseNumber);
  c.StaticMethod("ParseInt64", &ConvertUtility::ParseInt64);
  c.StaticMethod("ParseUInt64", &ConvertUtility::ParseUInt64);
  c.StaticMethod("Int64FromHighLow", &ConvertUtility::Int64FromHighLow);
  c.StaticMethod("Int64High", &ConvertUtility::Int64High);
  c.StaticMethod("Int64Low", &ConvertUtility::Int64Low);
  c.StaticMethod("CompareInt64", &ConvertUtility::CompareInt64);
  c.StaticMethod("ToBase64", &ConvertUtility::ToBase64);
  c.StaticMethod("FromBase64", &ConvertUtility::FromBase64);
}

}  // namespace Kelmora
