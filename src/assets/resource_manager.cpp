#include "assets/resource_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ResourceManager, "Kelmora.ResourceManager")

}  // namespace Kelmora
