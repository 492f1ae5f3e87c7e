/*
 * Opens an SDL window with an OpenGL context and feeds its events to the engine's input. The
 * constructor acquires the video subsystem, the window and the context in that order, and the
 * destructor releases them in reverse. PumpEvents reports the caret's place to the input method,
 * then empties the event queue, converting positions from SDL's top-down coordinates to the
 * engine's bottom-up pixels.
 */
#include "render/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/input.h"

namespace render {
namespace {

// Owns the GL context but only borrows the window, so it must be destroyed while the window still
// exists.
class SdlGlContext : public GlContext {
 public:
  explicit SdlGlContext(SDL_Window* w) : window_(w) {
    // These are read when the context is created, so they have to be set before that call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    context_ = SDL_GL_CreateContext(w);
    if (!context_)
      throw std::runtime_error(std::string("Failed to open a window: no GL 3.3 context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(w, context_);
    SDL_GL_SetSwapInterval(0);  // the runner paces frames itself
  }
  ~SdlGlContext() override { SDL_GL_DeleteContext(context_); }
  // Counts pixels, which can exceed the window's size in points on a high-density display.
  void DrawableSize(int* w, int* h) const override { SDL_GL_GetDrawableSize(window_, w, h); }
  void Present() override { SDL_GL_SwapWindow(window_); }
  bool headless() const override { return false; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_ = nullptr;
};

// The two range cases need the engine's letters and digits to be numbered consecutively: SDLK_c
// becomes A + 2. Keys without a match give None, which PumpEvents drops.
engine::KeyCode KeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z)
    return static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Alpha0) + (k - SDLK_0));
  switch (k) {
    case SDLK_ESCAPE:
      return engine::KeyCode::Escape;
    case SDLK_RETURN:
      return engine::KeyCode::Return;
    case SDLK_SPACE:
      return engine::KeyCode::Space;
    case SDLK_BACKSPACE:
      return engine::KeyCode::Backspace;
    case SDLK_DELETE:
      return engine::KeyCode::Delete;
    case SDLK_HOME:
      return engine::KeyCode::Home;
    case SDLK_END:
      return engine::KeyCode::End;
    // The keypad's Enter is reported as Return, so the engine cannot tell the two apart.
    case SDLK_KP_ENTER:
      return engine::KeyCode::Return;
    case SDLK_TAB:
      return engine::KeyCode::Tab;
    case SDLK_LEFT:
      return engine::KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return engine::KeyCode::RightArrow;
    case SDLK_UP:
      return engine::KeyCode::UpArrow;
    case SDLK_DOWN:
      return engine::KeyCode::DownArrow;
    case SDLK_LSHIFT:
      return engine::KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return engine::KeyCode::RightShift;
    case SDLK_LCTRL:
      return engine::KeyCode::LeftControl;
    case SDLK_RCTRL:
      return engine::KeyCode::RightControl;
    default:
      return engine::KeyCode::None;
  }
}

}  // namespace

// Flips a bottom-up pixel rectangle into top-down window points. Flooring the near edges and
// ceiling the far ones keeps it fully covered. At height 1000 and scale 2, x 10, y 100, 5 by 51
// has its top at 849 and becomes {5, 424, 3, 26}. Sizes are at least 1, so a caret of zero width
// still has an area.
WindowRect ToWindowRect(engine::Rect pixels, int drawable_h, float px_per_point_x, float px_per_point_y) {
  float sx = px_per_point_x > 0 ? px_per_point_x : 1, sy = px_per_point_y > 0 ? px_per_point_y : 1;
  float top = static_cast<float>(drawable_h) - (pixels.y + pixels.height);
  auto x0 = static_cast<int>(std::floor(pixels.x / sx)), y0 = static_cast<int>(std::floor(top / sy));
  auto x1 = static_cast<int>(std::ceil((pixels.x + pixels.width) / sx)),
       y1 = static_cast<int>(std::ceil((top + pixels.height) / sy));
  return {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
}

// Reads only the environment, without connecting to a display; a variable that is set but empty
// counts as missing.
bool Window::DisplayAvailable() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

// The destructor does not run when a constructor throws, so each failure path undoes the steps
// already taken.
Window::Window(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("Failed to open a window: ") + SDL_GetError());
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    // Copied before the subsystem shuts down, since later SDL calls may replace the message.
    std::string err = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("Failed to open a window: " + err);
  }
  try {
    context_ = std::make_unique<SdlGlContext>(window_);
  } catch (...) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw;
  }
}

Window::~Window() {
  // The context goes first because it was created on the window destroyed next.
  context_.reset();
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Returns false once a quit or close event was seen, yet still handles the rest of the queue.
bool Window::PumpEvents() {
  int win_w = 1, win_h = 1, px_w = 1, px_h = 1;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GL_GetDrawableSize(window_, &px_w, &px_h);
  // Pixels per window point: 1600 pixels across 800 points gives 2. A window of no size uses 1 to
  // avoid dividing by zero.
  float sx = win_w > 0 ? static_cast<float>(px_w) / win_w : 1,
        sy = win_h > 0 ? static_cast<float>(px_h) / win_h : 1;
  // Window coordinates run down from the top; the engine's screen runs up from the bottom.
  auto screen = [&](float x, float y) { return engine::Vector2{x * sx, px_h - y * sy}; };
  if (const auto& caret = engine::Input::textInputRect()) {
    WindowRect r = ToWindowRect(*caret, px_h, sx, sy);
    // SDL is told only when the rectangle changes. Forgetting it when the caret goes away makes
    // the next caret be sent again, even at the same place.
    if (text_input_rect_ != r) {
      SDL_Rect area{r.x, r.y, r.w, r.h};
      SDL_SetTextInputRect(&area);
      text_input_rect_ = r;
    }
  } else {
    text_input_rect_.reset();
  }
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        break;
      case SDL_MOUSEMOTION:
        engine::Input::FeedMouseMove(screen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the touch events carry these
        // Left is 0, right is 1, and the middle and any further buttons all become 2.
        engine::Input::FeedMouseButton(
            e.button.button == SDL_BUTTON_LEFT    ? 0
            : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                  : 2,
            e.type == SDL_MOUSEBUTTONDOWN,
            screen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEWHEEL:
        engine::Input::FeedScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        engine::TouchPhase phase = e.type == SDL_FINGERDOWN ? engine::TouchPhase::Began
                                   : e.type == SDL_FINGERUP ? engine::TouchPhase::Ended
                                                            : engine::TouchPhase::Moved;
        // Finger positions run from 0 to 1 across the window, so they are scaled by the drawable
        // size directly and not through `screen`: y 0.25 at a height of 800 becomes 600.
        engine::Input::FeedTouch(static_cast<int>(e.tfinger.fingerId), phase,
                                 {e.tfinger.x * px_w, px_h - e.tfinger.y * px_h});
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Only the first press and the release go through FeedKey; the repeats of a held key go to
        // FeedKeyRepeat, so they do not look like new presses.
        if (auto k = KeyOf(e.key.keysym.sym); k != engine::KeyCode::None) {
          if (!e.key.repeat)
            engine::Input::FeedKey(k, e.type == SDL_KEYDOWN);
          else if (e.type == SDL_KEYDOWN)
            engine::Input::FeedKeyRepeat(k);
        }
        break;
      // Text from the keyboard layout or the input method (composed CJK text arrives committed here).
      case SDL_TEXTINPUT:
        engine::Input::FeedText(e.text.text);
        break;
      case SDL_TEXTEDITING:
        engine::Input::FeedComposition(e.edit.text);
        break;
      default:
        break;
    }
  }
  return open;
}

}  // namespace render
