#include "launch/hot_fix_downloader.h"

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/world.h"

namespace Kelmora {

HotFixDownloader::HotFixDownloader() { _Running.reserve(EXECUTION_LIMIT); }

HotFixDownloader::~HotFixDownloader() { Clear(); }

void HotFixDownloader::AddTask(std::shared_ptr<ThreadHTTP> task) { _Queue.push_back(std::move(task)); }

void HotFixDownloader::Execute() {
  _TotalCount = static_cast<float>(_Queue.size());
  for (const auto& task : _Queue) _Total += task->Weight;
  _Failure.clear();
  _FailedFile.clear();
}

void HotFixDownloader::Trace() const {
  constexpr const char* kSeparator = " ================================================ ";
  engine::Log::Info("CHECK ====> " + std::to_string(_Running.size()));
  engine::Log::Info(kSeparator);
  for (auto it = _Running.rbegin(); it != _Running.rend(); ++it)
    engine::Log::Info(fmt::format("TASK {} {} {}", (*it)->trial_time(), (*it)->Weight, (*it)->url));
  engine::Log::Info(kSeparator);
}

void HotFixDownloader::Restart(size_t index) {
  _Running[index]->Stop();
  _Running[index] = _Running[index]->Renewed();
  _Running[index]->AsyDownLoad();
}

bool HotFixDownloader::Check() {
  if (Failed()) return true;
  const engine::World* world = engine::World::Current();
  const int64_t frame = world ? world->time().frameCount : 0;
  const float frame_seconds = world ? static_cast<float>(world->time().deltaTime) : 0.f;
  if (frame % 30 == 0) Trace();

  for (size_t i = _Running.size(); i-- > 0;) {
    ThreadHTTP& task = *_Running[i];
    switch (task.GetState()) {
      case ThreadHTTP::State::Error:
        Restart(i);
        break;
      case ThreadHTTP::State::Finished:
        _Progress += task.Weight;
        _Running.erase(_Running.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case ThreadHTTP::State::Failed:
        _Failure = task.failure();
        _FailedFile = task.DestinationFile();
        engine::Log::Error(_Failure);
        Clear();
        _Queue.clear();
        return true;
      default:
        if (!task.HasResponse()) {
          task.StockTime += frame_seconds;
          if (task.StockTime > stall_timeout_) {
            engine::Log::Info("============ STOP ============");
            Restart(i);
          }
        }
        break;
    }
  }
  Process();
  return _Running.empty() && _Queue.empty();
}

void HotFixDownloader::Process() {
  for (size_t i = _Queue.size(); i-- > 0 && _Running.size() < EXECUTION_LIMIT;) {
    _Running.push_back(_Queue[i]);
    _Running.back()->AsyDownLoad();
    _Queue.erase(_Queue.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

float HotFixDownloader::CountProgress() const {
  return (_TotalCount - static_cast<float>(_Queue.size())) / (_TotalCount + 0.01f);
}

void HotFixDownloader::Clear() {
  for (auto it = _Running.rbegin(); it != _Running.rend(); ++it) (*it)->Stop();
  _Running.clear();
}

}  // namespace Kelmora
