#pragma once
// The development start's tools around the frame loop: live reload of changed scripts, the
// profiler trace and the remote-debugger hook. None of them exists in a release start.
#include <filesystem>
#include <memory>
#include <string>

namespace devtools {

class ScriptWatcher;

struct DevLoopOptions {
  bool watch = false;
  std::string trace_file;
  int debug_port = -1;
  std::string debugger = "mobdebug";
};

class DevLoop {
 public:
  // `script_dir` is the development start's folder (scripts under its "lua" folder).
  DevLoop(DevLoopOptions options, std::filesystem::path script_dir);
  ~DevLoop();

  // Before the first scene loads: starts the trace and arms the debugger hook.
  void BeforeStart();
  // At the start of every frame: reloads the scripts changed since the last frame.
  void BeforeFrame();
  // After the last frame: writes the trace.
  void AfterQuit();

 private:
  DevLoopOptions options_;
  std::filesystem::path script_dir_;
  std::unique_ptr<ScriptWatcher> watcher_;
};

}  // namespace devtools
