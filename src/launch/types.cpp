#include "host/types.h"

#include "launch/file_utility.h"
#include "launch/http_test_manager.h"
#include "launch/launch_manager.h"

namespace Kelmora {

void RegisterLaunchTypes() {
  LaunchManager::StaticType();
  HttpTestManager::StaticType();
  FileUtility::StaticType();
}

}  // namespace Kelmora
