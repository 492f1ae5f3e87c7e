/*
 * Changes the active scene, either in one direct call or as a coroutine that can load the scene's
 * bundle first. Both routes run the completion callback on success and go through Failed
 * otherwise, which logs the reason and sends it to the scripts. Only the coroutine deals with
 * bundles, and only it treats a request for the scene already on screen as done at once.
 */
#include "host/level_manager.h"

#include "engine/assets/scene_manager.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/callbacks.h"
#include "host/const_manager.h"
#include "host/event_manager.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(LevelManager, "Kelmora.LevelManager")

namespace {
void Done(const engine::Callback& cb) { InvokeCallback(cb, {}, "LevelManager"); }
}  // namespace

// A scene change that fails keeps the scene on screen and does not call back: the scripts hear
// of it through LEVEL_LOAD_FAILED (scene name, reason).
void LevelManager::Failed(const std::string& sceneName, const std::string& reason) {
  const std::string& current = engine::SceneManager::GetActiveSceneName(world());
  engine::Log::ErrorF("LevelManager: scene '{}' was not loaded, '{}' stays: {}", sceneName, current, reason);
  EventManager::Send(LEVEL_LOAD_FAILED, {sceneName, reason});
}

void LevelManager::LoadLevelSync(const std::string& sceneName, engine::Callback onComplete) {
  std::string error;
  if (!engine::SceneManager::LoadScene(world(), sceneName, &error)) {
    Failed(sceneName, error);
    return;
  }
  Done(onComplete);
}

void LevelManager::LoadLevelAsync(const std::string& sceneName, engine::Callback onComplete) {
  StartCoroutine(LoadLevelTask(sceneName, std::move(onComplete)));
}

// The arguments are taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first co_await.
engine::Task LevelManager::LoadLevelTask(std::string sceneName, engine::Callback onComplete) {
  // A copy, because the name is needed after the load, when another scene is active.
  const std::string previous = engine::SceneManager::GetActiveSceneName(world());
  if (previous == sceneName) {
    Done(onComplete);
    co_return;
  }
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  // True only with a facade, so the later uses of facade under this flag need no null check.
  const bool release = consts && consts->LoadFromBundle && facade->HasBundleManager();
  std::string error;
  if (release) {
    co_await facade->LoadBundledScene(sceneName, &error);
    if (!error.empty()) {
      Failed(sceneName, error);
      co_return;
    }
  }
  auto load = engine::SceneManager::LoadSceneAsync(world(), sceneName);
  auto wait = engine::WaitDone(load.get());
  co_await wait;
  if (load->failed()) {
    // The bundle that did not give the scene goes again; the scene on screen keeps its own.
    if (release) facade->UnloadBundledScene(sceneName);
    Failed(sceneName, load->error());
    co_return;
  }
  // The old scene's bundle goes only once the new scene has loaded, so every failure path above
  // leaves it in place.
  if (release && !previous.empty()) facade->UnloadBundledScene(previous);
  Done(onComplete);
}

void LevelManager::Reflect(engine::ClassBuilder<LevelManager>& c) {
  c.Method("LoadLevelSync", &LevelManager::LoadLevelSync);
  c.Method("LoadLevelAsync", &LevelManager::LoadLevelAsync);
}

}  // namespace Kelmora
