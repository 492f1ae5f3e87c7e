#pragma once
// Watches a folder tree for written files (inotify), polled from the main thread once a frame:
// no thread of its own.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace devtools {

class ScriptWatcher {
 public:
  // Watches `root` and every folder below it, including folders made later. Throws when the
  // folder cannot be watched.
  explicit ScriptWatcher(const std::filesystem::path& root);
  ~ScriptWatcher();
  ScriptWatcher(const ScriptWatcher&) = delete;
  ScriptWatcher& operator=(const ScriptWatcher&) = delete;

  // Files written or moved into place since the last poll, each once, in the order first seen.
  std::vector<std::filesystem::path> Poll();

 private:
  // Watches `dir` and the folders below it; the files found there go to `found`, when given.
  void AddTree(const std::filesystem::path& dir, std::vector<std::filesystem::path>* found);
  int fd_ = -1;
  std::map<int, std::filesystem::path> dirs_;
};

}  // namespace devtools
