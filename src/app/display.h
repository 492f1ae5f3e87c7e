#pragma once
// What the runner shows: a window (input fed to the engine, closing it quits) or nothing, and
// PNG snapshots of frames drawn headless or in the window.
#include <memory>
#include <string>

#include "app/input_script.h"

namespace engine {
class World;
}
namespace render {
class GlContext;
class Renderer;
class Window;
}  // namespace render

namespace app {

struct DisplayOptions {
  // "auto": a window when a display is there; "window"; "headless".
  std::string mode = "auto";
  int width = 1334, height = 750;
  std::string snapshot_file;  // the last frame
  long snapshot_every = 0;    // every K frames into snapshot_dir
  std::string snapshot_dir;
  std::string input_script;  // see input_script.h
};

// "WxH" with both between 1 and 16384; throws std::runtime_error naming the option otherwise.
void ParseSize(const std::string& text, const std::string& option, int* w, int* h);

class Display {
 public:
  // Throws std::runtime_error when a window was asked for and cannot open, or when snapshots
  // are asked for and no GL context (not even a headless one) can be made.
  explicit Display(const DisplayOptions& options);
  ~Display();

  // Before frame `frame` (1-based): window events and scripted input into engine input; false once
  // the window was closed.
  bool BeforeFrame(long frame);
  // After a frame: draw, show, write due snapshots.
  void AfterFrame(engine::World& world, long frame);
  // At the end of the run: the snapshot of the last frame drawn.
  void Finish();
  bool windowed() const { return window_ != nullptr; }
  bool drawing() const { return renderer_ != nullptr; }
  // Some snapshot could not be written (the run then ends with a failure code).
  bool snapshot_failed() const { return snapshot_failed_; }

 private:
  void WritePng(const std::string& path);
  DisplayOptions o_;
  std::unique_ptr<render::Window> window_;
  std::unique_ptr<render::GlContext> headless_;
  std::unique_ptr<render::Renderer> renderer_;
  bool drew_ = false;
  bool snapshot_failed_ = false;
  InputScript script_;
};

}  // namespace app
