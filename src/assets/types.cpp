#include "host/types.h"

#include "assets/asset_manager.h"
#include "assets/bundle_manager.h"
#include "assets/resource_manager.h"

namespace Kelmora {

void RegisterAssetsTypes() {
  AssetManager::StaticType();
  BundleManager::StaticType();
  ResourceManager::StaticType();
}

}  // namespace Kelmora
