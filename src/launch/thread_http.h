#pragma once
// The download of one file on the network thread, with an optional MD5 check. The body goes to a
// temporary file beside the destination (see WebReqState) and replaces the destination only when
// the transfer and its MD5 check succeeded. A new transfer of the same file resumes the temporary
// file with a byte range when the server answers 206, and starts over otherwise.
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
  // Why the task ended Failed.
  std::string failure() const;

  std::string destination;
  std::string tag;
  std::string url;
  std::string origin_url;
  std::string md5;
  float Weight = 0.1f;
  float StockTime = 0;  // main thread

 private:
  struct Status {
    std::atomic<State> state{State::NotInit};
    std::atomic<bool> responsed{false};
    std::atomic<int> trial_time{kTrials};
    std::string failure;  // written before state becomes Failed
    FinishHook on_finished;
  };
  class Transfer;
  std::shared_ptr<Status> status_ = std::make_shared<Status>();
  std::unique_ptr<http::RequestSetup> setup_;  // of the settings in force when the task was made
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace Kelmora
