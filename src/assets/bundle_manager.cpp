#include "assets/bundle_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(BundleManager, "Kelmora.BundleManager")

}  // namespace Kelmora
