#pragma once
#include <cstdint>
#include <string_view>

namespace Kelmora {

// The numeric code of a version text: field 1 x 1000000 + field 2 x 1000 + field 3. Further
// fields are ignored, missing ones add nothing, an unparsable field counts as 0.
int32_t VersionCode(std::string_view version);

}  // namespace Kelmora
