#include "assets/asset_manager.h"

#include "engine/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AssetManager, "Kelmora.AssetManager")

void AssetManager::Awake() { recycle_time_ = world().clock().RealSeconds(); }

}  // namespace Kelmora
