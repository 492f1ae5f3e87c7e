/*
 * Runs a batch of downloads with up to EXECUTION_LIMIT transfers at a time. Tasks are queued with
 * AddTask, Execute totals them, and Check, meant to be called once per frame, starts, retries,
 * replaces and retires them until it returns true. The queue, the busy count and the list of
 * hook-started tasks are shared with the transfers' threads under the slots' mutex, while _Running
 * is handled without it, by the calling thread alone. One task that fails for good ends the whole
 * batch.
 */
#include "launch/hot_fix_downloader.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace Kelmora {

HotFixDownloader::HotFixDownloader() { _Running.reserve(EXECUTION_LIMIT + 1); }

HotFixDownloader::~HotFixDownloader() { Clear(); }

// The queue is taken from the back, so the task added last starts first.
void HotFixDownloader::AddTask(std::shared_ptr<ThreadHTTP> task) {
  std::lock_guard lock(slots_->mutex);
  slots_->queue.push_back(std::move(task));
}

bool HotFixDownloader::IsEmpty() const {
  std::lock_guard lock(slots_->mutex);
  return slots_->queue.empty();
}

// Call it once the tasks are queued and before the first Check: the count taken here is what
// CountProgress divides by.
void HotFixDownloader::Execute() {
  std::lock_guard lock(slots_->mutex);
  _TotalCount = static_cast<float>(slots_->queue.size());
  for (const auto& task : slots_->queue) _Total += task->Weight;
  _Failure.clear();
  _FailedFile.clear();
  _FailedMismatch = false;
}

// The hook hands the freed slot to the last queued task. It runs on the transfer's side (network
// or hasher thread), and the installed task reads as Finished only at the end of it, under the slots'
// lock: a task the main thread has let go of has no hook pending, and the main thread, which takes
// the successor under that lock, never sees it running beside the task it replaced.
void HotFixDownloader::StartLocked(const std::shared_ptr<Slots>& slots, std::shared_ptr<ThreadHTTP> task) {
  // The caller holds the mutex. busy counts started tasks whose hook has not yet run. The hook
  // holds the slots weakly, since the slots hold tasks and a strong pointer would close a cycle.
  slots->busy++;
  task->set_on_finished([weak = std::weak_ptr<Slots>(slots)](const std::function<void()>& finish) {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    s->busy--;
    if (!s->paused && !s->queue.empty() && s->busy < EXECUTION_LIMIT) {
      auto next = std::move(s->queue.back());
      s->queue.pop_back();
      StartLocked(s, next);
      // Parked here because the hook must not touch _Running; Process moves it over on the next
      // Check.
      s->started.push_back(std::move(next));
    }
    finish();
  });
  task->AsyDownLoad();
}

void HotFixDownloader::Trace() const {
  constexpr const char* kSeparator = " ================================================ ";
  engine::Log::Info("CHECK ====> " + std::to_string(_Running.size()));
  engine::Log::Info(kSeparator);
  for (auto it = _Running.rbegin(); it != _Running.rend(); ++it)
    engine::Log::Info(fmt::format("TASK {} {} {}", (*it)->trial_time(), (*it)->Weight, (*it)->url));
  engine::Log::Info(kSeparator);
}

bool HotFixDownloader::Restart(size_t index, bool counted) {
  _Running[index]->Stop();
  // The transfer may have completed before Stop took effect, so the state is read only afterwards.
  // False tells the caller that the file is done and nothing was restarted.
  if (_Running[index]->GetState() == ThreadHTTP::State::Finished) return false;
  // The slot stays taken: an unfinished task never released it.
  auto next = _Running[index]->Renewed();
  if (counted) next->restarts++;
  {
    std::lock_guard lock(slots_->mutex);
    // StartLocked raises the count again, so it ends unchanged. Both steps share one lock, so no
    // hook can see a free slot in between.
    slots_->busy--;
    StartLocked(slots_, next);
  }
  _Running[index] = std::move(next);
  return true;
}

void HotFixDownloader::UseFallback(size_t index) {
  ThreadHTTP& task = *_Running[index];
  const std::string why = task.failure().empty() ? "no data for too long" : task.failure();
  engine::Log::Warning(fmt::format("Patch of '{}' failed: {}; downloading the whole file instead",
                                   task.DestinationFile(), why));
  task.Stop();
  auto next = task.fallback;
  // Finished adds the weight of the task that really ran, so the total moves by the difference: a
  // patch of 2 replaced by a file of 10 adds 8.
  _Total += next->Weight - task.Weight;
  {
    std::lock_guard lock(slots_->mutex);
    slots_->busy--;
    StartLocked(slots_, next);
  }
  // This may release the old task, so a caller's reference to it must not be used after
  // UseFallback returns.
  _Running[index] = std::move(next);
}

bool HotFixDownloader::TooManyFailures(ThreadHTTP& task) {
  // A transfer that received data made progress (a resume goes on from there).
  task.failures = task.received() > 0 ? 0 : task.failures + 1;
  // Received data resets failures but not restarts, so a transfer that keeps breaking off after a
  // few bytes still comes to an end.
  return task.failures >= kMaxFailures || task.restarts >= kMaxRestarts;
}

// Everything needed from the task is read before Clear, which may destroy it. Clear leaves the
// queue alone, so that is emptied separately.
void HotFixDownloader::FailBatch(const ThreadHTTP& task, std::string why, bool mismatch) {
  _Failure = std::move(why);
  _FailedFile = std::filesystem::path(task.DestinationFile()).lexically_normal().string();
  _FailedMismatch = mismatch;
  engine::Log::Error(_Failure);
  Clear();
  std::lock_guard lock(slots_->mutex);
  slots_->queue.clear();
}

void HotFixDownloader::Finished(size_t index) {
  _Progress += _Running[index]->Weight;
  _Running.erase(_Running.begin() + static_cast<std::ptrdiff_t>(index));
}

// True means the batch is over, whether complete or failed; Failed() tells which. The waits and
// stall times advance by one frame's time per call.
bool HotFixDownloader::Check() {
  if (Failed()) return true;
  const engine::World* world = engine::World::Current();
  const int64_t frame = world ? world->time().frameCount : 0;
  const float frame_seconds = world ? static_cast<float>(world->time().deltaTime) : 0.f;
  if (frame % 30 == 0) Trace();

  // Runs backwards so that Finished can erase entry i without another being skipped.
  for (size_t i = _Running.size(); i-- > 0;) {
    ThreadHTTP& task = *_Running[i];
    // A task with a fallback is not retried: its first error switches to the whole file.
    if (task.fallback &&
        (task.GetState() == ThreadHTTP::State::Error || task.GetState() == ThreadHTTP::State::Failed)) {
      UseFallback(i);
      continue;
    }
    switch (task.GetState()) {
      case ThreadHTTP::State::Error:
        if (task.content_error()) {
          Restart(i, false);
          break;
        }
        // A negative Wait means no delay has been chosen yet, so each failed transfer is counted
        // once and later frames only count down.
        if (task.Wait < 0) {
          if (TooManyFailures(task)) {
            FailBatch(task,
                      fmt::format("Failed to download '{}' after {} transfers: {}", task.DestinationFile(),
                                  task.restarts + 1, task.failure()),
                      false);
            return true;
          }
          // At once after a transfer that made progress; 1, 2, 4, 8, 8 ... seconds after ones that did not.
          task.Wait =
              task.failures == 0
                  ? 0
                  : std::min(kMaxBackoff, kBackoff * static_cast<float>(1 << std::min(task.failures - 1, 8)));
        }
        task.Wait -= frame_seconds;
        if (task.Wait <= 0) Restart(i, true);
        break;
      case ThreadHTTP::State::Finished:
        Finished(i);
        break;
      case ThreadHTTP::State::Failed:
        FailBatch(task, task.failure(), true);
        return true;
      default:
        if (!task.HasResponse()) {
          task.StockTime += frame_seconds;
          if (task.StockTime > stall_timeout_) {
            engine::Log::Info("============ STOP ============");
            // The state is read again after Stop, because the transfer may have finished
            // meanwhile; its file is then kept and no failure is counted.
            task.Stop();
            if (task.fallback && task.GetState() != ThreadHTTP::State::Finished) {
              UseFallback(i);
              break;
            }
            if (task.GetState() != ThreadHTTP::State::Finished && TooManyFailures(task)) {
              FailBatch(task,
                        fmt::format("Failed to download '{}': no data for {} seconds, {} times",
                                    task.DestinationFile(), stall_timeout_, task.failures),
                        false);
              return true;
            }
            if (!Restart(i, true)) Finished(i);
          }
        }
        break;
    }
  }
  Process();
  std::lock_guard lock(slots_->mutex);
  // started is tested too, because a hook may have moved the last queued task there since Process
  // ran.
  return _Running.empty() && slots_->queue.empty() && slots_->started.empty();
}

// The first Check starts the batch here. Later, hooks refill most slots themselves, and this loop
// fills those still free.
void HotFixDownloader::Process() {
  std::lock_guard lock(slots_->mutex);
  for (auto& task : slots_->started) _Running.push_back(std::move(task));
  slots_->started.clear();
  while (!slots_->queue.empty() && slots_->busy < EXECUTION_LIMIT) {
    auto task = std::move(slots_->queue.back());
    slots_->queue.pop_back();
    StartLocked(slots_, task);
    _Running.push_back(std::move(task));
  }
}

float HotFixDownloader::CountProgress() const {
  std::lock_guard lock(slots_->mutex);
  // Measures tasks that have left the queue, not finished ones: 10 tasks with 4 still queued give
  // 6 / 10.01, about 0.6. The 0.01 avoids dividing by zero for an empty batch.
  return (_TotalCount - static_cast<float>(slots_->queue.size())) / (_TotalCount + 0.01f);
}

void HotFixDownloader::Clear() {
  {
    // The lock ends with this block, before the Stop calls: a hook needs the same mutex, so
    // waiting for it with the lock held would deadlock.
    std::lock_guard lock(slots_->mutex);
    slots_->paused = true;
    for (auto& task : slots_->started) _Running.push_back(std::move(task));
    slots_->started.clear();
  }
  // Stop waits for each transfer's last step, hook included; with the slots paused, no hook starts
  // another task meanwhile.
  for (auto it = _Running.rbegin(); it != _Running.rend(); ++it) (*it)->Stop();
  _Running.clear();
  std::lock_guard lock(slots_->mutex);
  // Tasks stopped before finishing never ran their hook, so their slots are given back here.
  slots_->busy = 0;
  slots_->paused = false;
}

}  // namespace Kelmora
