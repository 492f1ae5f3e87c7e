#pragma once
// Exact 64-bit integers and invariant-culture numbers as text, shared by the helper classes.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/value.h"

namespace Kelmora::Int64Text {

// Decimal text with an optional sign; false when malformed or outside the type's range.
bool Parse(std::string_view text, bool is_unsigned, uint64_t& out);
std::string Format(uint64_t v, bool is_unsigned);
// A whole number in range, or decimal text, as the 64 bits of the value; anything else throws
// std::invalid_argument naming `what`.
uint64_t FromValue(const engine::Value& v, bool is_unsigned, const char* what);
// The shortest text that reads back as the same double, with '.' as the decimal point.
std::string FormatNumber(double d);

}  // namespace Kelmora::Int64Text
