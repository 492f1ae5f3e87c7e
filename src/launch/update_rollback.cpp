/*
 * Keeps a backup of the files an update replaces and puts it back when the new version keeps
 * failing to start. Write fills the backup folder, CountStart raises a counter in it, Pass deletes
 * it, and RestoreIfFailed reads the counter at the next launch. All state lives in files, so it
 * outlasts a crash. The list of bad versions lies outside the backup folder and so survives its
 * removal.
 */
#include "launch/update_rollback.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "files/file_utility.h"
#include "launch/version.h"
#include "sdk/analytics_sdk.h"

namespace Kelmora {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBackupDir = "update_backup";
constexpr const char* kBadFile = "update_bad.txt";

// A missing file reads as an empty text. The callers build on this: no "starts.txt" means 0
// starts, and no bad list means no bad versions.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies through a temporary file renamed over the target.
void CopyAtomically(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  // The temporary file sits beside its target, so the rename stays within one directory and the
  // target is never seen half written.
  fs::path tmp = to;
  tmp += ".restore";
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
  fs::rename(tmp, to);
}

}  // namespace

std::string UpdateRollback::Dir() const { return p_ + "/" + kBackupDir; }

std::string UpdateRollback::InstalledVersion() const {
  // An unreadable or malformed version file gives an empty text, which the callers take as no
  // installed version and so no probation.
  return ::Version::ParseText(ReadText(p_ + "/version.txt")).value_or("");
}

uint64_t UpdateRollback::Size(const std::vector<std::string>& touched) const {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& rel : touched) {
    // The error code form does not throw; a file that does not exist adds nothing, just as Write
    // copies nothing for it.
    auto s = fs::file_size(p_ + "/" + rel, ec);
    if (!ec) n += s;
  }
  return n;
}

void UpdateRollback::Write(const std::string& version, const std::string& server_state,
                           const std::vector<std::string>& touched) const {
  const fs::path dir = Dir();
  // After an interrupted update some touched files may already be new, and copying again would
  // save those as the old ones.
  if (fs::exists(dir / "for.txt") && ReadText(dir / "for.txt") == version) return;
  const fs::path tmp = Dir() + ".tmp";
  // Clears what an interrupted earlier run left, so that no stale files end up in this backup.
  fs::remove_all(tmp);
  fs::create_directories(tmp / "files");
  std::string list;
  for (const auto& rel : touched) {
    if (!fs::is_regular_file(p_ + "/" + rel)) {
      // The update will create this file, so going back means deleting it.
      list += "remove " + rel + "\n";
      continue;
    }
    fs::create_directories((tmp / "files" / rel).parent_path());
    fs::copy_file(p_ + "/" + rel, tmp / "files" / rel, fs::copy_options::overwrite_existing);
    list += "keep " + rel + "\n";
  }
  FileUtility::SetFileContent((tmp / "list.txt").string(), list);
  FileUtility::SetFileContent((tmp / "state.txt").string(), server_state);
  FileUtility::SetFileContent((tmp / "for.txt").string(), version);
  // The folder appears under its name only once complete.
  fs::remove_all(dir);
  // The new folder has no "starts.txt", so the count for this version begins at 0.
  fs::rename(tmp, dir);
}

bool UpdateRollback::CountStart() const {
  const fs::path dir = Dir();
  const std::string version = InstalledVersion();
  if (version.empty() || ReadText(dir / "for.txt") != version) return false;
  const int starts = std::atoi(ReadText(dir / "starts.txt").c_str());
  // Written before the scripts run, so a crash leaves the start counted. With a limit of 2, the
  // first start stores 1, the second stores 2, and the third launch finds 2 in RestoreIfFailed and
  // rolls back.
  FileUtility::SetFileContent((dir / "starts.txt").string(), std::to_string(starts + 1));
  engine::Log::Info("Launch: start " + std::to_string(starts + 1) + " of version " + version +
                    " on probation");
  return true;
}

void UpdateRollback::Pass() const {
  if (!fs::exists(Dir())) return;
  engine::Log::Info("Launch: version " + ReadText(fs::path(Dir()) / "for.txt") +
                    " passed probation; its backup is dropped");
  fs::remove_all(Dir());
}

bool UpdateRollback::RestoreIfFailed() const {
  const fs::path dir = Dir();
  fs::remove_all(Dir() + ".tmp");  // a backup that was never completed
  const std::string version = InstalledVersion();
  if (version.empty() || !fs::exists(dir / "for.txt") || ReadText(dir / "for.txt") != version) {
    // A backup for another version: that update never installed its version; it stays for it.
    return false;
  }
  const int starts = std::atoi(ReadText(dir / "starts.txt").c_str());
  if (starts < kProbationStarts) return false;
  std::istringstream list(ReadText(dir / "list.txt"));
  std::string line;
  // Everything after the "keep " or "remove " prefix, 5 or 7 characters, is the path, so paths may
  // contain spaces. Files are copied and not moved, which keeps the backup complete until the
  // folder is removed below.
  while (std::getline(list, line)) {
    if (line.rfind("keep ", 0) == 0)
      CopyAtomically(dir / "files" / line.substr(5), p_ + "/" + line.substr(5));
    if (line.rfind("remove ", 0) == 0) fs::remove(p_ + "/" + line.substr(7));
  }
  std::string bad = ReadText(p_ + "/" + kBadFile);
  // Must come before the folder is removed, because the server state is read from it. IsBad
  // compares whole lines of this form.
  bad += version + " " + ReadText(dir / "state.txt") + "\n";
  FileUtility::SetFileContent(p_ + "/" + kBadFile, bad);
  fs::remove_all(dir);
  // Read again because the restore may have brought back or removed "version.txt".
  const std::string restored = InstalledVersion();
  engine::Log::Error("Launch: version " + version + " failed " + std::to_string(starts) +
                     " starts in a row; rolled back to " + (restored.empty() ? "the package" : restored));
  sdk::AnalyticsSdk::Instance().Track("update_rolled_back", {{"version", version}, {"restored", restored}});
  return true;
}

// Both parts must match, so the same version served with a different state may be installed.
bool UpdateRollback::IsBad(const std::string& version, const std::string& server_state) const {
  std::istringstream in(ReadText(p_ + "/" + kBadFile));
  std::string line;
  while (std::getline(in, line))
    if (line == version + " " + server_state) return true;
  return false;
}

}  // namespace Kelmora
