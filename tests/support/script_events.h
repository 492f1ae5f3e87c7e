/*
 * Points the event manager's dispatcher lookup at a Recorder and adds a LogLines sink to the log;
 * the destructor takes both away again. Tests then look up recorded calls by event name and log
 * lines by text.
 */
#pragma once
// Records what a component sends the scripts through the event bus, and the host log's lines, for
// the test's lifetime.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "host/event_manager.h"
#include "support/recorder.h"

namespace testsupport {

class LogLines : public engine::LogSink {
 public:
  void Write(engine::LogLevel level, std::string_view message) override {
    lines.push_back({level, std::string(message)});
  }
  // Matches whole lines only; a message that merely contains the text does not count.
  int Count(std::string_view text) const {
    int n = 0;
    for (auto& l : lines) n += l.text == text;
    return n;
  }
  struct Line {
    engine::LogLevel level;
    std::string text;
  };
  std::vector<Line> lines;
};

class ScriptEvents {
 public:
  ScriptEvents() {
    // The lambda holds its own shared_ptr, so the recorder lives as long as the lookup does.
    Kelmora::EventManager::instance().SetDispatcherLookup([r = recorder] { return r; });
    engine::Log::AddSink(log);
  }
  ~ScriptEvents() {
    Kelmora::EventManager::instance().SetDispatcherLookup(nullptr);
    Kelmora::EventManager::instance().ResetDispatcher();
    engine::Log::RemoveSink(log);
  }
  ScriptEvents(const ScriptEvents&) = delete;
  ScriptEvents& operator=(const ScriptEvents&) = delete;

  // Calls are (name, sender, args...).
  int Count(std::string_view name) const {
    int n = 0;
    for (auto& c : recorder->calls) n += !c.empty() && c[0].AsString() == name;
    return n;
  }
  // Searches from the newest call back. The pointer goes into recorder->calls, so a further
  // recorded call can invalidate it; null means no such event.
  const std::vector<engine::Value>* Last(std::string_view name) const {
    for (auto it = recorder->calls.rbegin(); it != recorder->calls.rend(); ++it)
      if (!it->empty() && (*it)[0].AsString() == name) return &*it;
    return nullptr;
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
};

}  // namespace testsupport
