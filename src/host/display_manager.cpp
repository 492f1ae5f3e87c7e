#include "host/display_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(DisplayManager, "Kelmora.DisplayManager")

}  // namespace Kelmora
