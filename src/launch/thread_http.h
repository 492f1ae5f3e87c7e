#pragma once
// The download of one file on the network thread, with an optional MD5 check, a size limit and an
// optional content check. The body goes to a temporary file beside the destination (see
// WebReqState) and replaces the destination only when the transfer and its checks succeeded. A new
// transfer of the same file resumes the temporary file with a byte range (and If-Range with the
// server's validator) only when its record shows it is a part of the same file, and when the server
// answers 206; it starts over otherwise.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Kelmora {

namespace http {
struct RequestSetup;
}

class ThreadHTTP {
 public:
  enum class State {
    NotInit = 0,
    Running = 1,
    Finished = 2,  // installed
    Error = 3,     // this transfer failed; a new one may succeed
    Failed = 4,    // the MD5 still mismatched on the last allowed transfer: nothing installed
  };
  // Seconds of frames without data after which the downloader restarts the task.
  static constexpr float STOCK_TIME = 10.0f;
  static constexpr int kTrials = 3;
  // The limit of a body whose size nothing announces (a script, an unsigned index file).
  static constexpr int64_t kUnannouncedMaxBytes = 64ll * 1024 * 1024;
  // Checks a complete, MD5-checked file before it is installed: "" to accept it, else why not.
  // Runs on the transfer's thread.
  using Checker = std::function<std::string(const std::string& file)>;
  // Rewrites a complete, MD5-checked file in place into what is to be installed (a patch into the
  // file it makes): "" when it did, else why not. Runs on the transfer's thread, before the check.
  using Transform = std::function<std::string(const std::string& file)>;

  // `url` gets "?t=" and the current time stamp.
  ThreadHTTP(std::string tag, std::string destination_folder, std::string url, float weight = 0.1f,
             std::string md5 = "");
  ThreadHTTP(const ThreadHTTP&) = delete;
  ThreadHTTP& operator=(const ThreadHTTP&) = delete;
  // Stops a transfer still in flight.
  ~ThreadHTTP();

  // The next task of the same file: same fields, a fresh time stamp, the MD5 trials left.
  std::shared_ptr<ThreadHTTP> Renewed() const;

  // Starts the transfer (main thread); a task is started once.
  void AsyDownLoad();
  State GetState() const;
  // True when data arrived since the last call.
  bool HasResponse();
  // Ends the transfer and returns once the network thread has let go of it; the temporary file
  // keeps what arrived. Does nothing when no transfer was made.
  void Stop();

  // Called on the transfer's thread (network or hasher) when the file has been installed. The state
  // becomes Finished when the hook calls `finish`, or when it returns: a hook that hands the slot
  // on calls it under the same lock, so no one sees the successor running beside this task.
  // Set before AsyDownLoad.
  using FinishHook = std::function<void(const std::function<void()>& finish)>;
  void set_on_finished(FinishHook hook) { status_->on_finished = std::move(hook); }

  // The folder and the tag (a manifest key, often with a leading "/") joined by one "/".
  std::string DestinationFile() const;
  int trial_time() const;
  // Why the task ended Failed, or why its last transfer ended Error.
  std::string failure() const;
  // The last transfer ended Error because of what was served (a mismatch with attempts left), not
  // because the transfer failed: the file is tried again at once.
  bool content_error() const;
  // Body bytes this transfer received.
  int64_t received() const;

  std::string destination;
  std::string tag;
  std::string url;
  std::string origin_url;
  std::string md5;
  float Weight = 0.1f;
  float StockTime = 0;  // main thread
  // Set before AsyDownLoad; carried over by Renewed.
  int64_t max_bytes = kUnannouncedMaxBytes;  // a longer body is refused like a mismatching one
  Checker check;
  Transform transform;
  bool staged = false;
  // A task the downloader runs instead when this one fails in any way (the whole file instead of
  // a patch to it); not started.
  std::shared_ptr<ThreadHTTP> fallback;  // install to WebReqState::StagedPath instead of the destination
  // The downloader's bookkeeping (main thread), carried over by Renewed.
  int failures = 0;  // transfers in a row that failed without receiving data
  int restarts = 0;  // transfers started again, for any reason but a mismatch
  float Wait = -1;   // seconds left before a failed transfer is started again; -1: none pending

 private:
  struct Status {
    std::atomic<State> state{State::NotInit};
    std::atomic<bool> responsed{false};
    std::atomic<int> trial_time{kTrials};
    std::atomic<int64_t> received{0};
    std::string failure;         // written before state becomes Failed or Error
    bool content_error = false;  // written before state becomes Error
    FinishHook on_finished;
  };
  class Transfer;
  std::shared_ptr<Status> status_ = std::make_shared<Status>();
  std::unique_ptr<http::RequestSetup> setup_;  // of the settings in force when the task was made
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace Kelmora
