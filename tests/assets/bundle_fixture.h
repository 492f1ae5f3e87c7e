#pragma once
// A started client in a release start whose package data directory holds the bundles the builder
// made from the test content (support/content.h); the route table and manifest are loaded.
#include <filesystem>
#include <fstream>

#include "assets/asset_manager.h"
#include "assets/bundle_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "host/const_manager.h"
#include "pack/bundle_builder.h"
#include "support/asset_holder.h"
#include "support/content.h"
#include "support/host_fixture.h"

namespace testsupport {

class BundleFixture : public HostFixture {
 public:
  TempDir content, package;

  BundleFixture() { WriteSampleContent(content); }
  ~BundleFixture() { engine::Application::set_streamingAssetsPath(""); }

  // Builds the content into the package directory and starts the client with bundles on.
  void StartWithBundles(bool load_searcher = true) {
    pack::BuildBundles(content.str(), package.str());
    engine::Application::set_streamingAssetsPath(package.str());
    Start();
    consts()->LoadFromBundle = true;
    if (load_searcher) {
      bundles()->StartCoroutine(bundles()->LoadSearcher());
      Frames(2);
      bundles()->Init();
    }
  }
  Kelmora::ConstManager* consts() const { return facade()->GetConstManager(); }
  Kelmora::BundleManager* bundles() const { return facade()->GetBundleManager(); }
  Kelmora::AssetManager* assets() const { return facade()->GetAssetManager(); }
  std::vector<std::string> OpenBundles() const {
    std::vector<std::string> out;
    for (const auto& [name, c] : bundles()->open_bundles()) out.push_back(name);
    return out;
  }
  // Past the recycle delay after Init.
  void PassRecycleDelay() { clock->Advance(Kelmora::BundleManager::RECYCLE_TIME + 1); }
  // An updated copy of a packaged bundle in the persistent data directory.
  std::string CopyToPersistent(const std::string& bundle) const {
    std::string to = data.dir().file("AssetBundles/" + bundle);
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(package.file("AssetBundles/" + bundle), to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
};

}  // namespace testsupport
