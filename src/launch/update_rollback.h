#pragma once
// A newly installed update on probation: before the update replaces files, what it replaces is
// kept in "update_backup/" of the persistent data directory. Each start of the new version is
// counted until one reaches its healthy point; after two starts in a row that did not (a script
// error in GameStart, a crash, a kill), the backup is put back and the version is marked bad for
// the server state it came from, so the same update is not installed again.
#include <cstdint>
#include <string>
#include <vector>

namespace Kelmora {

// Starts that may fail before the backup goes back.
constexpr int kProbationStarts = 2;

class UpdateRollback {
 public:
  explicit UpdateRollback(std::string persistent) : p_(std::move(persistent)) {}

  // For the update to `version`, atomically: keeps the files of `touched` (paths under the data
  // directory) that exist and notes the others, to be removed on restore. An existing backup for
  // the same version (a run that was stopped half way) is kept: it holds the files from before.
  void Write(const std::string& version, const std::string& server_state,
             const std::vector<std::string>& touched) const;
  // Bytes the backup of `touched` takes.
  uint64_t Size(const std::vector<std::string>& touched) const;

  // At the beginning of a launch: when the installed version has failed its probation, puts
  // the backup back, marks the version bad and returns true.
  bool RestoreIfFailed() const;
  // Before the scripts start: counts the start when the installed version is on probation.
  bool CountStart() const;
  // At the healthy point: the version passed probation, its backup goes.
  void Pass() const;
  // Whether `version` served with `server_state` was rolled back before.
  bool IsBad(const std::string& version, const std::string& server_state) const;

 private:
  std::string Dir() const;
  std::string InstalledVersion() const;
  std::string p_;
};

}  // namespace Kelmora
