#pragma once
#include <cstdint>
#include <string>

namespace Kelmora {

// One incoming message; the head fields are sign-extended from 16 bits.
struct Response {
  int32_t MainId = 0;
  int32_t SubId = 0;
  int32_t MsgIndex = 0;
  int32_t ErrCode = 0;
  std::string Datas;
};

}  // namespace Kelmora
