#pragma once
#include <string>

#include "engine/core/component.h"

namespace Kelmora {

// Fixes the frame rate and keeps the screen awake when registered; restores the packaged scripts
// into the script folder when they are missing or damaged.
class GameLogicManager : public engine::Component {
  ENGINE_OBJECT(GameLogicManager, engine::Component)

 public:
  void Awake() override;

  float InitialExtractProgress() const { return _initialExtractProgress; }
  // Frame task: replaces the script folder (folder_name: "lua" or "lua64", by default this
  // process's) with the packaged scripts: the archive unpacked and the package's manifest beside
  // it. A failed fetch, a damaged archive or a failed write is logged and left in `error`.
  engine::Task OnRecoverLuaFile(std::string* error = nullptr, std::string folder_name = "");
  // Frame task: the recovery, only when the script folder or its manifest is missing.
  engine::Task OnInitialExtractLuaFile();
  void CheckExtractResource();
  void Run();

  // The script data directory's script folder ("lua/" or "lua64/"), with a trailing "/".
  static std::string ScriptFolder(const std::string& folder_name = "");
  // Where the package keeps "lua_pack.zip" and "files.txt", with a trailing "/".
  static std::string PackagedScripts(const std::string& folder_name = "");

  static void Reflect(engine::ClassBuilder<GameLogicManager>& c);

 private:
  // Fetches one packaged file into the script folder; false (logged) when it cannot.
  engine::Task Fetch(std::string name, std::string folder_name, std::string* error);
  float _initialExtractProgress = 0;
};

}  // namespace Kelmora
