/*
 * Builds the sample bundles into a temporary folder named after the process id, loads a small
 * launch scene and takes the bundle and asset managers from the facade it creates. Both manager
 * pointers are borrowed and must not be used after the world is gone. Time advances through Frames
 * on a manual clock, so coroutines and other per-frame work progress only when the world is
 * stepped. The paths set here are global to the process.
 */
#pragma once
// A started client in a development start with bundles, for the asset benchmarks: the sample
// game's content built into a temporary package folder, route table and manifest loaded.
#include <unistd.h>

#include <filesystem>

#include "assets/asset_manager.h"
#include "assets/bundle_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/scene/scene_data.h"
#include "engine/core/world.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/types.h"
#include "pack/bundle_builder.h"

namespace benchsupport {

class Client {
 public:
  Client()
      : dir_(std::filesystem::temp_directory_path() /
             ("kelmora-bench-client-" + std::to_string(::getpid()))) {
    engine::Log::SetConsoleEnabled(false);
    Kelmora::RegisterAllTypes();
    std::filesystem::create_directories(dir_ / "data");
    engine::Application::set_persistentDataPath((dir_ / "data").string());
    pack::BuildBundles(std::string(KELMORA_SOURCE_DIR) + "/samples/game/content",
                       (dir_ / "package").string());
    engine::Application::set_streamingAssetsPath((dir_ / "package").string());
    world = std::make_unique<engine::World>(clock);
    engine::SceneData::LoadScene(*world, nlohmann::json::parse(R"({"scene": "Launch", "objects": [
      {"name": "Facade"}, {"name": "EventSystem"}, {"name": "Canvas"},
      {"name": "GameEntry", "components": [{"type": "Kelmora.GameEntry"}]}]})"));
    auto* facade = Kelmora::GameFacade::Instance();
    // Set before the route table is loaded and the bundle manager initialised, so both run in
    // bundle mode.
    facade->GetConstManager()->LoadFromBundle = true;
    bundles = facade->GetBundleManager();
    assets = facade->GetAssetManager();
    // LoadSearcher is a coroutine, so it needs the two frames below to progress before Init is
    // called.
    bundles->StartCoroutine(bundles->LoadSearcher());
    Frames(2);
    bundles->Init();
  }
  ~Client() {
    // The world is torn down before its folder is deleted. The error code overload keeps a failed
    // removal from throwing out of the destructor.
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(*clock, 1.0 / 30);
  }

  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world;
  Kelmora::BundleManager* bundles = nullptr;
  Kelmora::AssetManager* assets = nullptr;

 private:
  std::filesystem::path dir_;
};

}  // namespace benchsupport
