#pragma once
// Runs a batch of downloads, at most three at a time, restarting any that fail or stall, and keeps
// the counters the launcher window draws its progress from. The bookkeeping runs on the main thread
// inside Check(), once per frame; the transfers run on the network thread, and the transfer side
// hands a freed slot to the next queued task the moment a file is installed, so a batch of small files is
// not held to one start per frame. Tasks always start from the end of the queue. A transfer that
// fails is started again after a back-off that doubles with each failure in a row that received
// nothing; too many such failures, or too many restarts of one file, end the batch naming the file.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launch/thread_http.h"

namespace Kelmora {

class HotFixDownloader {
 public:
  static constexpr int EXECUTION_LIMIT = 3;
  // Failures in a row without data after which a file fails the batch, and restarts of one file
  // for any reason but a mismatch.
  static constexpr int kMaxFailures = 5;
  static constexpr int kMaxRestarts = 30;
  // Seconds of frames before the first restart after a failure; doubled per failure, up to kMaxBackoff.
  static constexpr float kBackoff = 1.0f;
  static constexpr float kMaxBackoff = 8.0f;

  HotFixDownloader();
  ~HotFixDownloader();
  HotFixDownloader(const HotFixDownloader&) = delete;
  HotFixDownloader& operator=(const HotFixDownloader&) = delete;

  void AddTask(std::shared_ptr<ThreadHTTP> task);
  bool IsEmpty() const;
  // Counts the queued tasks into the batch; starts nothing.
  void Execute();
  // One supervision round. True when the batch has ended: every task installed, or Failed().
  bool Check();
  // Starts queued tasks, the last added first, while fewer than three transfers run.
  void Process();
  // Share of the batch's tasks that have been started, below 1.
  float CountProgress() const;
  // Stops every running task; the queue stays.
  void Clear();

  // The batch stopped because a file still mismatched on its last transfer, or kept failing: the
  // running tasks were stopped, the queue emptied, and that file was not installed. Execute()
  // clears it.
  bool Failed() const { return !_Failure.empty(); }
  // True when the file that failed the batch was served wrong (MD5, size, content check).
  bool FailedMismatch() const { return _FailedMismatch; }
  const std::string& Failure() const { return _Failure; }  // names the file
  const std::string& FailedFile() const { return _FailedFile; }

  float Progress() const { return _Progress; }
  void set_Progress(float v) { _Progress = v; }
  float Total() const { return _Total; }
  void set_Total(float v) { _Total = v; }

  // Seconds of frames without data before a transfer is restarted.
  void set_stall_timeout(float seconds) { stall_timeout_ = seconds; }
  size_t running_count() const { return _Running.size(); }
  const std::vector<std::shared_ptr<ThreadHTTP>>& running() const { return _Running; }

 private:
  // What the network thread shares: the queue and the slots.
  struct Slots {
    std::mutex mutex;
    std::vector<std::shared_ptr<ThreadHTTP>> queue;    // not yet started, in order of addition
    std::vector<std::shared_ptr<ThreadHTTP>> started;  // started by the network thread, not yet seen
    int busy = 0;                                      // transfers started and not installed
    bool paused = false;                               // while Clear() runs
  };
  static void StartLocked(const std::shared_ptr<Slots>& slots, std::shared_ptr<ThreadHTTP> task);
  void Trace() const;
  // Starts the task's file again in the same slot; false when it finished meanwhile. `counted`:
  // a restart that counts against kMaxRestarts.
  bool Restart(size_t index, bool counted);
  // Runs the task's fallback in its slot, after the task failed.
  void UseFallback(size_t index);
  // Counts a failed transfer of the task; true when its file has failed too often.
  bool TooManyFailures(ThreadHTTP& task);
  void FailBatch(const ThreadHTTP& task, std::string why, bool mismatch);
  void Finished(size_t index);

  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
  std::vector<std::shared_ptr<ThreadHTTP>> _Running;  // main thread
  float _Progress = 0;
  float _Total = 0;
  float _TotalCount = 0;
  std::string _Failure;
  std::string _FailedFile;
  bool _FailedMismatch = false;
  float stall_timeout_ = ThreadHTTP::STOCK_TIME;
};

}  // namespace Kelmora
