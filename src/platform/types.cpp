#include "host/types.h"

#include "platform/platform_manager.h"

namespace Kelmora {

void RegisterPlatformTypes() { PlatformManager::StaticType(); }

}  // namespace Kelmora
