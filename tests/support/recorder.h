#pragma once
// A host callback that records every call, for tests that stand in for script functions.
#include <functional>
#include <span>
#include <vector>

#include "engine/core/value.h"

namespace testsupport {

class Recorder : public engine::Callable {
 public:
  explicit Recorder(std::function<void()> on_call = {}) : on_call_(std::move(on_call)) {}
  engine::Value Call(std::span<const engine::Value> args) override {
    calls.emplace_back(args.begin(), args.end());
    if (on_call_) on_call_();
    return {};
  }
  std::vector<std::vector<engine::Value>> calls;

 private:
  std::function<void()> on_call_;
};

}  // namespace testsupport
