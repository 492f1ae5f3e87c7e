#pragma once
#include <string>

#include "app/display.h"
#include "devtools/dev_loop.h"

namespace app {

struct RunOptions {
  std::string dev_dir;
  bool release = false;
  std::string package_dir;
  std::string bundles_dir;
  std::string data_dir;
  std::string scene_file;
  std::string settings_file;
  std::string platform = "desktop";
  std::string log_file;
  bool console = false;     // developer console mode: a release start asks for the version
  std::string channel_sdk;  // how the channel SDK stand-in answers (sdk::ChannelSdk::Configure)
  long frames = -1;
  double seconds = -1;
  devtools::DevLoopOptions dev;
  DisplayOptions display;
};

// The desktop runner: builds the first scene and runs frames, paced to the target frame rate,
// until the application quits, the frame or time budget ends, or Ctrl-C. Returns the exit code.
int RunClient(const RunOptions& options);

}  // namespace app
