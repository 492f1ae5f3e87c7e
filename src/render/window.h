#pragma once
// The desktop window: SDL2 video, its GL context, and its input turned into engine input.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "render/gl_context.h"

struct SDL_Window;

namespace engine {
class Input;
}

namespace render {

// A rectangle in window points from the top-left, as SDL takes the input method's area.
struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};
// The window points of a rectangle in drawable pixels from the bottom-left (the engine's screen),
// for a drawable `drawable_h` pixels high with `px_per_point_*` pixels a point (high-DPI screens).
WindowRect ToWindowRect(engine::Rect pixels, int drawable_h, float px_per_point_x, float px_per_point_y);

class Window {
 public:
  // Throws std::runtime_error when there is no display or no GL 3.3 context.
  Window(const std::string& title, int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds pending events into engine::Input; returns false once the window was closed. Tells SDL
  // where the input method's candidate window goes when the edited caret moved.
  bool PumpEvents();
  GlContext& context() { return *context_; }
  SDL_Window* sdl() const { return window_; }

  // Whether a display is there to open a window on.
  static bool DisplayAvailable();

 private:
  SDL_Window* window_ = nullptr;
  std::unique_ptr<GlContext> context_;
  std::optional<WindowRect> text_input_rect_;  // the last one given to SDL
};

}  // namespace render
