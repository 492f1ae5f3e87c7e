#pragma once
// The desktop window: SDL2 video, its GL context, and its input turned into engine input.
#include <memory>
#include <string>

#include "render/gl_context.h"

struct SDL_Window;

namespace engine {
class Input;
}

namespace render {

class Window {
 public:
  // Throws std::runtime_error when there is no display or no GL 3.3 context.
  Window(const std::string& title, int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds pending events into engine::Input; returns false once the window was closed.
  bool PumpEvents();
  GlContext& context() { return *context_; }
  SDL_Window* sdl() const { return window_; }

  // Whether a display is there to open a window on.
  static bool DisplayAvailable();

 private:
  SDL_Window* window_ = nullptr;
  std::unique_ptr<GlContext> context_;
};

}  // namespace render
