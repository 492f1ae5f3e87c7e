#include "launch/launch_manager.h"

#include "assets/bundle_manager.h"
#include "engine/application.h"
#include "engine/log.h"
#include "host/build_settings.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"
#include "host/start_options.h"
#include "sdk/analytics_sdk.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LaunchManager, "Kelmora.LaunchManager")

void LaunchManager::Launch() {
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  if (consts && consts->LoadFromBundle && !StartOptions::Current().bundles_dir.empty())
    StartCoroutine(BundleDevelopmentStart());
  else if (consts && consts->LoadFromBundle)
    ReleaseStart();
  else
    DevelopmentStart();
}

void LaunchManager::DevelopmentStart() {
  auto* facade = GameFacade::Instance();
  auto* consts = facade->GetConstManager();
  sdk::AnalyticsSdk::Instance().Init(BuildSettings::Current().analytics_client_id, "editor",
                                     consts ? consts->Version : "", true);
  if (auto* lua = facade->GetLuaManager()) lua->InitStart();
}

engine::Task LaunchManager::BundleDevelopmentStart() {
  auto* bundles = GameFacade::Instance()->GetBundleManager();
  engine::Log::Info("Development start with bundles from " + StartOptions::Current().bundles_dir);
  co_await bundles->LoadSearcher();
  bundles->Init();
  DevelopmentStart();
}

void LaunchManager::ReleaseStart() {
  failed_ = true;
  engine::Log::Error(
      "Failed to start a release start: the launch sequence (update check and hot update) is not built yet");
  engine::Application::Quit();
}

}  // namespace Kelmora
