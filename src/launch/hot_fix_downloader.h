#pragma once
// Runs a batch of downloads, at most three at a time, restarting any that fail or stall, and keeps
// the counters the launcher window draws its progress from. No thread of its own: the bookkeeping
// runs on the main thread inside Check(), once per frame; the transfers run on the network thread.
#include <memory>
#include <string>
#include <vector>

#include "launch/thread_http.h"

namespace Kelmora {

class HotFixDownloader {
 public:
  static constexpr int EXECUTION_LIMIT = 3;

  HotFixDownloader();
  ~HotFixDownloader();

  void AddTask(std::shared_ptr<ThreadHTTP> task);
  bool IsEmpty() const { return _Queue.empty(); }
  // Counts the queued tasks into the batch; starts nothing.
  void Execute();
  // One supervision round. True when the batch has ended: every task installed, or Failed().
  bool Check();
  // Starts queued tasks, the last added first, while fewer than three run.
  void Process();
  // Share of the batch's tasks that have been started, below 1.
  float CountProgress() const;
  // Stops every running task; the queue stays.
  void Clear();

  // The batch stopped because a file's MD5 still mismatched on its last transfer: the running
  // tasks were stopped, the queue emptied, and that file was not installed. Execute() clears it.
  bool Failed() const { return !_Failure.empty(); }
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
  void Trace() const;
  void Restart(size_t index);

  std::vector<std::shared_ptr<ThreadHTTP>> _Queue;
  std::vector<std::shared_ptr<ThreadHTTP>> _Running;
  float _Progress = 0;
  float _Total = 0;
  float _TotalCount = 0;
  std::string _Failure;
  std::string _FailedFile;
  float stall_timeout_ = ThreadHTTP::STOCK_TIME;
};

}  // namespace Kelmora
