/*
 * Makes an OpenGL 3.3 core context through EGL, with no window or surface. The constructor runs
 * the whole chain in order, from finding a display to making the context current on the calling
 * thread, so GL calls there can follow at once. A step that cannot be completed goes to Fail,
 * which closes the display and throws with the step and the EGL error.
 */
#include "render/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <stdexcept>

namespace render {
namespace {

class EglContext : public GlContext {
 public:
  EglContext() {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display)
      display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display_ == EGL_NO_DISPLAY) Fail("get an EGL display");
    if (!eglInitialize(display_, nullptr, nullptr)) Fail("initialise EGL");
    // EGL starts out bound to OpenGL ES, so this has to come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) Fail("bind the OpenGL API");
    const EGLint config_attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                   EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Success with zero matches is possible, so the count is tested too. The second try drops the
    // pbuffer requirement; if that finds nothing either, a context without a config is asked for,
    // which the driver may refuse.
    if (!eglChooseConfig(display_, config_attrs, &config, 1, &count) || count == 0) {
      const EGLint any[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      if (!eglChooseConfig(display_, any, &config, 1, &count) || count == 0) config = nullptr;
    }
    const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                3,
                                EGL_CONTEXT_MINOR_VERSION,
                                3,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctx_attrs);
    if (context_ == EGL_NO_CONTEXT) Fail("create a GL 3.3 core context");
    // With no surface bound there is no default framebuffer, so drawing needs a framebuffer
    // object.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) Fail("make the context current");
  }
  ~EglContext() override {
    if (display_ == EGL_NO_DISPLAY) return;
    // A context that is still current would only be marked for deletion, so it is unbound first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    // The display stays initialised: it is the process's one EGL display, and terminating it
    // unloads a driver that leaves a few allocations behind.
    eglReleaseThread();
  }
  void DrawableSize(int* w, int* h) const override { *w = *h = 0; }
  bool headless() const override { return true; }

 private:
  [[noreturn]] void Fail(const char* step) {
    // Read before eglTerminate, which would replace the error code. Fail runs inside the
    // constructor, so no destructor follows and the display is closed here.
    EGLint err = eglGetError();
    if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
    display_ = EGL_NO_DISPLAY;
    throw std::runtime_error(std::string("Failed to start headless drawing: cannot ") + step +
                             " (EGL error 0x" +
                             [&] {
                               char buf[16];
                               snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(err));
                               return std::string(buf);
                             }() +
                             ")");
  }
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<GlContext> CreateHeadlessContext() { return std::make_unique<EglContext>(); }

}  // namespace render
