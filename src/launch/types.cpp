/*
 * Registers the launch classes with the type system in a single call, by running StaticType on
 * each one and then RegisterLauncherTemplates; Version alone comes from the global namespace.
 */
#include "host/types.h"

#include "files/file_utility.h"
#include "launch/channel_info.h"
#include "launch/http_test_manager.h"
#include "launch/launch_manager.h"
#include "launch/launcher_window.h"
#include "launch/version.h"

namespace Kelmora {

void RegisterLaunchTypes() {
  LaunchManager::StaticType();
  HttpTestManager::StaticType();
  HttpTestWindow::StaticType();
  FileUtility::StaticType();
  ExternalLinkUtility::StaticType();
  LauncherWindow::StaticType();
  InitUserAgreeWindow::StaticType();
  InitPrivacyWindow::StaticType();
  ::Version::StaticType();
  RegisterLauncherTemplates();
}

}  // namespace Kelmora
