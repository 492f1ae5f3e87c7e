#include "net/net_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(NetManager, "Kelmora.NetManager")

}  // namespace Kelmora
