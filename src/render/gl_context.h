#pragma once
// Where the renderer's GL context comes from: a window (SDL2) or no display at all (EGL on
// Mesa's surfaceless platform, which falls back to the software rasteriser).
#include <memory>
#include <string>

namespace render {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Size of what is shown, in pixels (a window's drawable; a headless context has none).
  virtual void DrawableSize(int* w, int* h) const = 0;
  // Shows the default framebuffer (windows only).
  virtual void Present() {}
  virtual bool headless() const = 0;
};

// Throws std::runtime_error with the failing step when no GL 3.3 core context can be made.
std::unique_ptr<GlContext> CreateHeadlessContext();

}  // namespace render
