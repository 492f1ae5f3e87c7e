#pragma once
// Conversions between UTF-8 and code points or UTF-16 units. Malformed bytes become U+FFFD; a lone
// surrogate is dropped when encoding.
#include <string>
#include <string_view>

namespace engine {

std::u32string Utf8ToCodePoints(std::string_view s);
std::string CodePointsToUtf8(std::u32string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace engine
