/*
 * Follows a growing file with a hashing thread. Advance publishes how far the file may be read,
 * Finish hands over the callback, and Run sleeps until either gives it work. The mutex guards
 * end_, stop_ and done_; reading and hashing happen outside it.
 */
#include "files/file_hasher.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Kelmora {

FileHasher::FileHasher(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(fmt::format("Failed to open '{}': {}.", path, std::strerror(errno)));
  thread_ = std::thread([this] { Run(); });
}

FileHasher::~FileHasher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Joined before the descriptor is closed, because Run reads from it. The callback runs on this
  // same thread, so it must not destroy the hasher.
  thread_.join();
  ::close(fd_);
}

void FileHasher::Advance(int64_t end) {
  {
    std::lock_guard lock(mutex_);
    // A total counted from the start of the file, not an increment; it must not go down.
    end_ = end;
  }
  wake_.notify_one();
}

void FileHasher::Finish(Done done) {
  {
    std::lock_guard lock(mutex_);
    done_ = std::move(done);
  }
  wake_.notify_one();
}

void FileHasher::Run() {
  std::vector<char> buffer(256 * 1024);
  int64_t hashed = 0;
  for (;;) {
    int64_t end;
    Done done;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || end_ > hashed || done_; });
      if (stop_) return;
      end = end_;
      // The callback is taken only when no bytes remain. With 600 hashed and end_ at 1000, the
      // other 400 are hashed first and the next round takes it.
      if (end == hashed) done = std::move(done_);
    }
    if (done) {
      done(md5_.HexDigest(), "");
      return;
    }
    while (hashed < end) {
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(end - hashed, static_cast<int64_t>(buffer.size())));
      const ssize_t got = ::pread(fd_, buffer.data(), want, hashed);
      if (got < 0 && errno == EINTR) continue;
      // Zero means the file ends before the position Advance promised.
      if (got <= 0) {
        const std::string error = fmt::format("Failed to read '{}': {}.", path_,
                                              got < 0 ? std::strerror(errno) : "the file is shorter");
        // The error is held until Finish supplies a callback to report it to, or the destructor
        // stops the thread.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || done_; });
        if (stop_) return;
        done = std::move(done_);
        lock.unlock();
        done("", error);
        return;
      }
      md5_.Update(buffer.data(), static_cast<size_t>(got));
      hashed += got;
    }
  }
}

}  // namespace Kelmora
