/*
 * Collects file changes below a folder from a non-blocking inotify descriptor. AddTree registers
 * one watch per folder and records its path under the watch number, because an event carries only
 * that number and a bare file name. Poll drains the queue, joins the two into full paths, and
 * calls AddTree again for folders that appear later.
 */
#include "devtools/script_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace devtools {

namespace {
// A file is reported when its writer closes it, not at each write, or when it is renamed into
// place, as editors that save through a temporary file do.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kDirEvents = IN_CREATE | IN_MOVED_TO;
}  // namespace

ScriptWatcher::ScriptWatcher(const std::filesystem::path& root) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("Failed to watch scripts: ") + std::strerror(errno));
  if (!std::filesystem::is_directory(root)) {
    // A constructor that throws does not run the destructor, so the descriptor is closed by hand.
    close(fd_);
    throw std::runtime_error("Failed to watch scripts: '" + root.string() + "' is not a folder");
  }
  AddTree(root, nullptr);
}

ScriptWatcher::~ScriptWatcher() {
  if (fd_ >= 0) close(fd_);
}

void ScriptWatcher::AddTree(const std::filesystem::path& dir, std::vector<std::filesystem::path>* found) {
  int wd = inotify_add_watch(fd_, dir.c_str(), kFileEvents | kDirEvents);
  if (wd < 0) throw std::runtime_error("Failed to watch '" + dir.string() + "': " + std::strerror(errno));
  // For a folder that is already watched inotify returns the same number, so a folder renamed
  // within the tree gets its new path here.
  dirs_[wd] = dir;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    // Linked folders are not entered, which keeps a link to a parent folder from causing endless
    // recursion.
    if (entry.is_directory(ec) && !entry.is_symlink(ec))
      AddTree(entry.path(), found);
    else if (found && entry.is_regular_file(ec))
      found->push_back(entry.path());
  }
}

std::vector<std::filesystem::path> ScriptWatcher::Poll() {
  std::vector<std::filesystem::path> changed;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;  // EAGAIN: nothing more now
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      // Events vary in size: len counts the name with its padding and is 0 without a name. The
      // pointer advances before any continue, so a skipped event cannot stall the loop.
      p += sizeof(inotify_event) + ev->len;
      auto dir = dirs_.find(ev->wd);
      if (dir == dirs_.end() || ev->len == 0) continue;
      std::filesystem::path path = dir->second / ev->name;
      if (ev->mask & IN_ISDIR) {
        if (ev->mask & kDirEvents) {
          std::error_code ec;
          // Files written before its watch existed count as changed.
          std::vector<std::filesystem::path> found;
          if (std::filesystem::is_directory(path, ec)) AddTree(path, &found);
          for (auto& f : found)
            if (std::find(changed.begin(), changed.end(), f) == changed.end()) changed.push_back(f);
        }
        continue;
      }
      if ((ev->mask & kFileEvents) && std::find(changed.begin(), changed.end(), path) == changed.end())
        changed.push_back(path);
    }
  }
  return changed;
}

}  // namespace devtools
