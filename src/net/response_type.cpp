/*
 * Publishes the result codes to the scripts as constants of Kelmora.ResponseType, without
 * interpreting them.
 */
#include "net/response_type.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ResponseType, "Kelmora.ResponseType")

void ResponseType::Reflect(engine::ClassBuilder<ResponseType>& c) {
  // The list is kept by hand: a code added to the class stays unknown to the scripts until it is
  // registered here too.
  c.Constant("RESPONSE_CODE_ERROR", RESPONSE_CODE_ERROR)
      .Constant("RESPONSE_CODE_SUCCESS", RESPONSE_CODE_SUCCESS)
      .Constant("RESPONSE_CODE_RESOLVE_ERROR", RESPONSE_CODE_RESOLVE_ERROR)
      .Constant("RESPONSE_CODE_NO_RIGHT", RESPONSE_CODE_NO_RIGHT)
      .Constant("RESPONSE_CODE_AUTH_CODE_ERROR", RESPONSE_CODE_AUTH_CODE_ERROR)
      .Constant("RESPONSE_CODE_SERVER_CLOSED", RESPONSE_CODE_SERVER_CLOSED)
      .Constant("RESPONSE_CODE_TIME_OUT", RESPONSE_CODE_TIME_OUT)
      .Constant("UNKNOWN_CMD", UNKNOWN_CMD)
      .Constant("UNKNOWN_SERVER", UNKNOWN_SERVER)
      .Constant("NETWORK_ERROR", NETWORK_ERROR);
}

}  // namespace Kelmora
