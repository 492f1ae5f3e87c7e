#pragma once
#include <variant>

#include "net/response.h"
#include "net/socket_event.h"

namespace Kelmora {

// What travels through the connection's hand-over queue: a message or a connection event.
using ReceivedItem = std::variant<Response, SocketEventPtr>;

}  // namespace Kelmora
