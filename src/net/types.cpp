/*
 * Calls StaticType on four network classes for its effect alone, as the results are discarded.
 */
#include "host/types.h"

#include "net/net_manager.h"
#include "net/reachability.h"
#include "net/response_type.h"
#include "net/socket_event.h"

namespace Kelmora {

void RegisterNetTypes() {
  NetManager::StaticType();
  Reachability::StaticType();
  ResponseType::StaticType();
  SocketEvent::StaticType();
}

}  // namespace Kelmora
