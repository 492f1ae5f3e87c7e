#include "host/game_logic_manager.h"

#include <filesystem>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "host/lua_manager.h"
#include "launch/file_utility.h"
#include "launch/launch_paths.h"
#include "launch/zip_utility.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(GameLogicManager, "Kelmora.GameLogicManager")

void GameLogicManager::Awake() {
  world().time().targetFrameRate = 30;
  engine::Application::set_sleepTimeout(-1);  // never sleep
  engine::Log::Info("GameLogicManager Start");
}

engine::Task GameLogicManager::OnRecoverLuaFile(std::string* error, std::string folder_name) {
  namespace fs = std::filesystem;
  if (folder_name.empty()) folder_name = LuaManager::ScriptFolderName();
  const std::string folder = LuaManager::ScriptDataDirectory() + "/" + folder_name + "/";
  // The package's script folder as a plain path (a phone's package is unpacked on a desktop).
  std::string packaged = LocalTransferUrl(FileUtility::StreamingPath() + folder_name + "/");
  if (packaged.rfind("file://", 0) == 0) packaged.erase(0, 7);
  try {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    fs::copy_file(packaged + "lua_pack.zip", folder + "lua_pack.zip", fs::copy_options::overwrite_existing);
    ZipUtility::UnZipFile(folder + "lua_pack.zip", folder, "");
    FileUtility::SetFileContent(folder + "files.txt", FileUtility::GetFileContent(packaged + "files.txt"));
  } catch (const std::exception& e) {
    engine::Log::ErrorF("Failed to restore the packaged scripts into '{}': {}", folder, e.what());
    if (error) *error = e.what();
  }
  co_await engine::WaitSeconds(0.1);
}

}  // namespace Kelmora
