/*
 * Collects the engine's log lines in a sink that is registered for the object's lifetime, so tests
 * can look for a part of a line.
 */
#pragma once
// The log lines written while it lives.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace mediatest {

class LogLines {
 public:
  LogLines() : sink_(std::make_shared<Sink>()) { engine::Log::AddSink(sink_); }
  ~LogLines() { engine::Log::RemoveSink(sink_); }
  bool Has(engine::LogLevel level, const std::string& part) const {
    for (const auto& [l, text] : sink_->lines)
      if (l == level && text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  struct Sink : engine::LogSink {
    void Write(engine::LogLevel level, std::string_view message) override {
      // Copied into a std::string, as the view need not outlive the call.
      lines.emplace_back(level, message);
    }
    std::vector<std::pair<engine::LogLevel, std::string>> lines;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace mediatest
