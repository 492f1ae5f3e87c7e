#pragma once
// A started client on a manual clock: a fresh persistent data directory and settings store, the
// first scene with the entry, registry and managers.
#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/world.h"
#include "engine/scene/scene_data.h"
#include "engine/store/prefs_store.h"
#include "host/game_facade.h"
#include "support/temp_dir.h"

namespace testsupport {

inline nlohmann::json FirstScene(nlohmann::json entry_fields = nlohmann::json::object()) {
  return {{"scene", "Launch"},
          {"objects",
           {{{"name", "Facade"}},
            {{"name", "EventSystem"}},
            {{"name", "Canvas"}},
            {{"name", "GameEntry"},
             {"components", {{{"type", "Kelmora.GameEntry"}, {"fields", entry_fields}}}}}}}};
}

// Points the settings store at a fresh directory for the test's lifetime.
class ScopedDataDir {
 public:
  ScopedDataDir() {
    engine::PlayerPrefs::Close();
    engine::Application::set_persistentDataPath(dir_.str());
  }
  ~ScopedDataDir() { engine::PlayerPrefs::Close(); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

class HostFixture {
 public:
  ScopedDataDir data;
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world;

  void Start(nlohmann::json entry_fields = nlohmann::json::object()) {
    world = std::make_unique<engine::World>(clock);
    engine::SceneData::LoadScene(*world, FirstScene(std::move(entry_fields)));
  }
  void Frames(int n, double dt = 1.0 / 30) {
    for (int i = 0; i < n; ++i) world->Step(*clock, dt);
  }
  Kelmora::GameFacade* facade() const { return Kelmora::GameFacade::Instance(); }
};

}  // namespace testsupport
