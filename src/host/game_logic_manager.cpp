/*
 * Restores the packaged Lua scripts into the writable script folder and starts the Lua host once
 * the extracted files are in place. Recovery empties the folder, fetches the archive, unpacks it
 * and fetches the manifest last; the initial extraction runs it when that manifest is missing.
 * Work that waits is written as coroutines, which the script-facing methods start on this
 * component.
 */
#include "host/game_logic_manager.h"

#include <filesystem>

#include "engine/assets/url_request.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/file_utility.h"
#include "files/zip_utility.h"
#include "host/game_facade.h"
#include "host/lua_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(GameLogicManager, "Kelmora.GameLogicManager")

namespace fs = std::filesystem;

void GameLogicManager::Awake() {
  world().time().targetFrameRate = 30;
  engine::Application::set_sleepTimeout(-1);  // never sleep
  engine::Log::Info("GameLogicManager Start");
}

namespace {
// An empty name stands for the default script folder, in the writable and the packaged location
// alike.
std::string Folder(const std::string& name) { return name.empty() ? LuaManager::ScriptFolderName() : name; }
}  // namespace

std::string GameLogicManager::ScriptFolder(const std::string& folder_name) {
  // The trailing slash is part of the result, since callers append file names directly.
  return LuaManager::ScriptDataDirectory() + "/" + Folder(folder_name) + "/";
}

std::string GameLogicManager::PackagedScripts(const std::string& folder_name) {
  return engine::Application::streamingAssetsPath() + "/" + Folder(folder_name) + "/";
}

engine::Task GameLogicManager::Fetch(std::string name, std::string folder_name, std::string* error) {
  const std::string from = PackagedScripts(folder_name) + name, to = ScriptFolder(folder_name) + name;
  try {
    if (engine::Application::platform() == engine::RuntimePlatform::Android) {
      // The package is an archive there: read through the URL loader.
      auto request = engine::UrlRequest::Get(from);
      auto wait = engine::WaitDone(request.get());
      co_await wait;
      // Thrown so that a failed download is logged and reported by the same handler as a failed
      // copy.
      if (!request->error().empty()) throw std::runtime_error(request->error());
      FileUtility::SetFileContent(to, request->text());
    } else {
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }
  } catch (const std::exception& e) {
    engine::Log::ErrorF("Failed to restore the packaged scripts into '{}': {}", ScriptFolder(folder_name),
                        e.what());
    // An error already in the caller's string is kept; the first failure wins.
    if (error && error->empty()) *error = e.what();
  }
}

engine::Task GameLogicManager::OnRecoverLuaFile(std::string* error, std::string folder_name) {
  const std::string folder = ScriptFolder(folder_name);
  std::error_code ec;
  // Emptied first so that scripts left from an earlier extraction do not mix with the packaged
  // ones.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::string failure;
  co_await Fetch("lua_pack.zip", folder_name, &failure);
  if (failure.empty()) {
    try {
      ZipUtility::UnZipFile(folder + "lua_pack.zip", folder, "");
    } catch (const std::exception& e) {
      engine::Log::ErrorF("Failed to restore the packaged scripts into '{}': {}", folder, e.what());
      failure = e.what();
    }
  }
  // Without a complete archive the manifest stays away, so the folder still reads as missing.
  if (failure.empty()) co_await Fetch("files.txt", folder_name, &failure);
  // Written on success too, which clears whatever text the caller's string held before.
  if (error) *error = failure;
  if (engine::Application::platform() == engine::RuntimePlatform::Android) co_await engine::NextFrame();
  co_await engine::WaitSeconds(0.1);
}

engine::Task GameLogicManager::OnInitialExtractLuaFile() {
  // The manifest is the last file a recovery writes, so finding it means an earlier one got
  // through the unpacking. The progress value is then left as it was.
  if (FileUtility::IsFileExist(ScriptFolder() + "files.txt")) co_return;
  _initialExtractProgress = 0.5f;
  co_await OnRecoverLuaFile();
  _initialExtractProgress = 1;
}

void GameLogicManager::CheckExtractResource() {
  const std::string dir = LuaManager::ScriptDataDirectory();
  if (!fs::is_directory(dir) || !fs::is_directory(dir + "/lua") || !fs::is_regular_file(dir + "/files.txt"))
    return;
  // Without a registry or a LuaManager the start is skipped quietly.
  if (auto* lua = GameFacade::Instance() ? GameFacade::Instance()->GetLuaManager() : nullptr)
    lua->InitStart();
}

void GameLogicManager::Run() { CheckExtractResource(); }

void GameLogicManager::Reflect(engine::ClassBuilder<GameLogicManager>& c) {
  c.Property("InitialExtractProgress",
             [](GameLogicManager& g) { return double(g.InitialExtractProgress()); });
  // Returns to the script at once while the coroutine runs on. No error string is passed, so a
  // script sees failures just in the log.
  c.MethodFn("OnRecoverLuaFile", [](GameLogicManager& g) { g.StartCoroutine(g.OnRecoverLuaFile()); });
  c.MethodFn("OnInitialExtractLuaFile",
             [](GameLogicManager& g) { g.StartCoroutine(g.OnInitialExtractLuaFile()); });
  c.Method("CheckExtractResource", &GameLogicManager::CheckExtractResource);
  c.Method("Run", &GameLogicManager::Run);
}

}  // namespace Kelmora
