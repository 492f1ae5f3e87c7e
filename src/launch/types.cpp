#include "host/types.h"

#include "launch/http_test_manager.h"
#include "launch/launch_manager.h"

namespace Kelmora {

void RegisterLaunchTypes() {
  LaunchManager::StaticType();
  HttpTestManager::StaticType();
}

}  // namespace Kelmora
