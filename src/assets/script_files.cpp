/*
 * Gives scripts simple file and text access on top of the file utility and the built-in resources.
 * Standard exceptions from writing and deleting end here as log lines, so the caller gets no sign
 * of the failure and must check for itself if it matters.
 */
#include "assets/script_files.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "files/file_utility.h"

namespace Kelmora {

bool ScriptFileExists(const std::string& path) { return FileUtility::IsFileExist(path); }

void WriteScriptTextFile(const std::string& path, const std::string& content) {
  try {
    FileUtility::SetFileContent(path, content);
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
}

void DeleteScriptFile(const std::string& path) {
  try {
    FileUtility::DeleteFile(path);
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
}

std::string BuiltinText(const std::string& path) {
  auto* text = engine::Cast<engine::TextAsset>(engine::Resources::Load(path, engine::AssetKind::Text).get());
  if (!text) {
    engine::Log::Warning("Cannot Load " + path + ": not found");
    return {};
  }
  return text->text;
}

}  // namespace Kelmora
