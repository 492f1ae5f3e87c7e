#include "platform/platform_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(PlatformManager, "Kelmora.PlatformManager")

}  // namespace Kelmora
