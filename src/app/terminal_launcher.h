#pragma once
// The launcher windows in a terminal: each frame it reads the window models and shows what
// changed (status line, progress bar with bytes and rate, version label, consent windows, error
// and hard-update panels), and turns keys into button presses. In console mode it prompts for
// the version. Without a terminal the same lines go to the log, and keys still come from stdin.
#include <memory>
#include <string>

namespace engine {
class World;
}

namespace app {

class TerminalLauncher {
 public:
  TerminalLauncher();
  ~TerminalLauncher();
  TerminalLauncher(const TerminalLauncher&) = delete;
  TerminalLauncher& operator=(const TerminalLauncher&) = delete;

  // After each frame.
  void Frame(engine::World& world);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace app
