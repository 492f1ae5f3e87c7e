#pragma once
// Result codes the server puts in a response's ErrCode; the host passes them on uninterpreted.
#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

class ResponseType : public engine::Object {
  ENGINE_OBJECT(ResponseType, engine::Object)

 public:
  static constexpr int8_t RESPONSE_CODE_ERROR = -1;
  static constexpr int8_t RESPONSE_CODE_SUCCESS = 0;
  static constexpr int8_t RESPONSE_CODE_RESOLVE_ERROR = 2;
  static constexpr int8_t RESPONSE_CODE_NO_RIGHT = 3;
  static constexpr int8_t RESPONSE_CODE_AUTH_CODE_ERROR = 4;
  static constexpr int8_t RESPONSE_CODE_SERVER_CLOSED = 5;
  static constexpr int8_t RESPONSE_CODE_TIME_OUT = 6;
  static constexpr int8_t UNKNOWN_CMD = 7;
  static constexpr int8_t UNKNOWN_SERVER = 8;
  static constexpr int8_t NETWORK_ERROR = 9;

  static void Reflect(engine::ClassBuilder<ResponseType>& c);
};

}  // namespace Kelmora
