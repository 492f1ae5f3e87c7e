/*
 * Calls StaticType on the asset types one after another, so that a single call covers this
 * folder's script-facing types.
 */
#include "host/types.h"

#include "assets/asset_manager.h"
#include "assets/bundle_manager.h"
#include "assets/resource_manager.h"
#include "assets/ui_dynamic.h"

namespace Kelmora {

void RegisterAssetsTypes() {
  AssetManager::StaticType();
  BundleManager::StaticType();
  ResourceManager::StaticType();
  UIDynamic::StaticType();
  AssetTracker::StaticType();
  AssetLoadRequest::StaticType();
}

}  // namespace Kelmora
