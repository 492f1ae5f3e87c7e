#pragma once
#include <cstdint>

#include "net/request.h"
#include "net/socket_stream.h"

namespace Kelmora {

// One frame queued for the send worker.
struct SocketSendState {
  int32_t sendSn = 0;
  Request request;
  int64_t createTime = 0;
  SocketStream bytes;
};

}  // namespace Kelmora
