#include "host/level_manager.h"

#include "engine/assets/scene_manager.h"
#include "engine/core/world.h"
#include "host/callbacks.h"
#include "host/const_manager.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LevelManager, "Kelmora.LevelManager")

namespace {
void Done(const engine::Callback& cb) { InvokeCallback(cb, {}, "LevelManager"); }
}  // namespace

void LevelManager::LoadLevelSync(const std::string& sceneName, engine::Callback onComplete) {
  engine::SceneManager::LoadScene(world(), sceneName);
  Done(onComplete);
}

void LevelManager::LoadLevelAsync(const std::string& sceneName, engine::Callback onComplete) {
  StartCoroutine(LoadLevelTask(sceneName, std::move(onComplete)));
}

engine::Task LevelManager::LoadLevelTask(std::string sceneName, engine::Callback onComplete) {
  const std::string previous = engine::SceneManager::GetActiveSceneName(world());
  if (previous == sceneName) {
    Done(onComplete);
    co_return;
  }
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  const bool release = consts && consts->LoadFromBundle && facade->HasBundleManager();
  if (release) co_await facade->LoadBundledScene(sceneName);
  auto load = engine::SceneManager::LoadSceneAsync(world(), sceneName);
  auto wait = engine::WaitDone(load.get());
  co_await wait;
  if (release && !previous.empty()) facade->UnloadBundledScene(previous);
  Done(onComplete);
}

void LevelManager::Reflect(engine::ClassBuilder<LevelManager>& c) {
  c.Method("LoadLevelSync", &LevelManager::LoadLevelSync);
  c.Method("LoadLevelAsync", &LevelManager::LoadLevelAsync);
}

}  // namespace Kelmora
