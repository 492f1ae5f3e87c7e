#include "host/types.h"

#include "net/net_manager.h"

namespace Kelmora {

void RegisterNetTypes() { NetManager::StaticType(); }

}  // namespace Kelmora
