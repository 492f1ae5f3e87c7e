#pragma once
// Hashes (MD5) a file that another thread is appending to, on a thread of its own: a download is
// hashed while it arrives without the network thread doing the hashing, and its digest is ready
// soon after the last byte.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "files/md5_stream.h"

namespace Kelmora {

class FileHasher {
 public:
  // `done(md5, error)`: the digest of the whole file, or an error text and an empty digest.
  using Done = std::function<void(const std::string& md5, const std::string& error)>;

  // Opens the file for reading and starts the thread; throws std::runtime_error naming the file.
  explicit FileHasher(const std::string& path);
  // Stops the thread; a Finish not yet done is abandoned.
  ~FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // The bytes below `end` are in the file.
  void Advance(int64_t end);
  // After the last Advance: hashes the rest, then calls `done` on the hasher's thread.
  void Finish(Done done);

 private:
  void Run();
  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t end_ = 0;
  bool stop_ = false;
  Done done_;
  Md5Stream md5_;  // hasher thread only
  std::thread thread_;
};

}  // namespace Kelmora
