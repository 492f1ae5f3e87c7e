#pragma once
#include <cstdint>
#include <string>

namespace Kelmora {

// One message on its way to the scripts.
struct Instruction {
  int32_t MSG = 0;
  int32_t Module = 0;
  int32_t PlayerID = 0;
  int32_t ErrorCode = 0;
  std::string Data;
};

}  // namespace Kelmora
