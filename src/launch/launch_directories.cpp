// The launch's maintenance of the persistent and script data directories, and where it looks
// for a file: the persistent copy first, the package's otherwise.
#include <filesystem>

#include "engine/core/log.h"
#include "files/file_utility.h"
#include "launch/launch_manager.h"

namespace Kelmora {
namespace {

namespace fs = std::filesystem;

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports file system errors without throwing; a path that does not
  // exist is no error, and another failure is logged while the caller goes on.
  fs::remove_all(path, ec);
  if (ec) engine::Log::ErrorF("Failed to delete '{}': {}", path, ec.message());
}

void RemoveRootFiles(const std::string& p) {
  for (const char* name : {"version.txt", "BundleCRC.txt", "PathMatcher.txt"})
    FileUtility::DeleteFile(p + "/" + name);
}

}  // namespace

void LaunchManager::PrepareFolders() {
  const std::string p = LaunchPaths::Persistent();
  FileUtility::CreateDirectory(p + "/AssetBundles/");
  FileUtility::CreateDirectory(p + "/" + paths.ScriptFolderName() + "/");
}

// Clears the persistent side. The folders are gone afterwards, so PrepareFolders() has to follow
// before anything is written there.
void LaunchManager::DeleteLegacyFiles() {
  const std::string p = LaunchPaths::Persistent();
  RemoveTree(p + "/AssetBundles/");
  RemoveTree(p + "/" + paths.ScriptFolderName() + "/");
  RemoveRootFiles(p);
}

void LaunchManager::DeletePersistentLegacy() {
  const std::string p = LaunchPaths::Persistent();
  const std::string s = LaunchPaths::ScriptData();
  RemoveTree(p + "/AssetBundles");
  // ScriptData() is joined without a slash, so it has to end in one, while Persistent() is given
  // one.
  RemoveTree(s + "lua");
  if (paths.wide) RemoveTree(s + "lua64");
  RemoveRootFiles(p);
}

bool LaunchManager::PersistentEmpty() {
  // files.txt stands for the whole script folder: without it the scripts count as absent, whatever
  // else is there.
  return !FileUtility::IsFileExist(paths.ScriptFolder() + "files.txt");
}

// Both results are URLs, as GetLocalFileContent() is given them; the path is taken relative to the
// script folder.
std::string LaunchManager::GetLuaPath(const std::string& relative_path) {
  const std::string local = paths.ScriptFolder() + relative_path;
  if (FileUtility::IsFileExist(local)) return FileUrl(local);
  return paths.PackageScriptFolderUrl() + relative_path;
}

std::string LaunchManager::GetAlternativePath(const std::string& file_name) {
  const std::string local = LaunchPaths::Persistent() + "/" + file_name;
  engine::Log::Info("p_path " + local);
  if (FileUtility::IsFileExist(local)) return FileUrl(local);
  return LaunchPaths::PackagePlain() + file_name;
}

}  // namespace Kelmora
