/*
 * Carries an outgoing message's head fields and body as plain data, with REQUEST_FLAG preset in
 * Flag.
 */
#pragma once
#include <cstdint>
#include <string>

#include "net/wire_constants.h"

namespace Kelmora {

// One outgoing message.
struct Request {
  int32_t MsgIndex = -1;
  int32_t ErrCode = 0;
  int32_t MainId = 0;
  int32_t SubId = 0;
  int32_t Flag = REQUEST_FLAG;
  int32_t Check = 0;
  std::string Data;
};

}  // namespace Kelmora
