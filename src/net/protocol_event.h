#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "net/response.h"

namespace Kelmora {

// Kept for the connection's callback slot; nothing raises one.
struct ProtocolEvent {
  static constexpr const char* PROTOCOL_STATE_ERROR = "PROTOCOL_STATE_ERROR";
  std::string _type;
  int32_t _state = 0;
  std::string _errorDesc;
  Response _response;
};

using ProtocolEventHandler = std::function<void(const ProtocolEvent&)>;

}  // namespace Kelmora
