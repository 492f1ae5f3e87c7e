#include "host/level_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LevelManager, "Kelmora.LevelManager")

}  // namespace Kelmora
