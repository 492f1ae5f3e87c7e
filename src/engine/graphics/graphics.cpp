/*
 * Forwards image copies to the drawing backend that is currently set, builds the default and
 * scripted camera effects on top of that, and queues capture requests until they are collected. An
 * effect ends in Graphics::Blit unless a script function takes over the drawing. The backend
 * pointer and the capture list are shared by all callers without a lock, so calls belong on one
 * thread.
 */
#include "engine/graphics/graphics.h"

#include "engine/core/log.h"

namespace engine {

ENGINE_DEFINE_TYPE(ImageEffect, "engine.ImageEffect")
ENGINE_DEFINE_TYPE(ScriptImageEffect, "engine.ScriptImageEffect")
ENGINE_DEFINE_TYPE(Graphics, "engine.Graphics")

namespace {

// Not owned. A backend has to be unset with SetBackend(nullptr) before it is destroyed, because
// Blit tests only for null.
Graphics::Backend* g_backend = nullptr;
std::vector<std::shared_ptr<RenderTexture>>& Captures() {
  static std::vector<std::shared_ptr<RenderTexture>> pending;
  return pending;
}

}  // namespace

void ImageEffect::OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                                const std::shared_ptr<RenderTexture>& dest) {
  Graphics::Blit(src, dest);
}

void ScriptImageEffect::OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                                      const std::shared_ptr<RenderTexture>& dest) {
  Callback fn;
  if (script) {
    Value f = script->Get("OnRenderImage");
    if (f.kind() == Value::Script) fn = std::dynamic_pointer_cast<Callable>(f.AsScript());
  }
  // Still null when there is no script, when the field holds no script value, or when that value
  // is not callable; all three cases end in the plain copy.
  if (!fn) {
    ImageEffect::OnRenderImage(src, dest);
    return;
  }
  // A script error is logged by the call; the frame goes on with whatever the script drew.
  const Value args[] = {Value(script), ValueConv<std::shared_ptr<RenderTexture>>::To(src),
                        ValueConv<std::shared_ptr<RenderTexture>>::To(dest)};
  fn->Call(args);
}

void ScriptImageEffect::Reflect(ClassBuilder<ScriptImageEffect>& c) {
  c.Field("script", &ScriptImageEffect::script);
}

void Graphics::SetBackend(Backend* backend) { g_backend = backend; }

void Graphics::Blit(const std::shared_ptr<Texture2D>& src, const std::shared_ptr<RenderTexture>& dest,
                    const std::shared_ptr<Material>& material, int pass) {
  if (!g_backend) return;
  // An unloaded material counts as none, so the backend receives null and makes a plain copy.
  const Material* m = material && !material->unloaded() ? material.get() : nullptr;
  g_backend->Blit(src, dest, m, pass);
}

void Graphics::CaptureNextFrame(const std::shared_ptr<RenderTexture>& target) {
  if (target) Captures().push_back(target);
}

std::vector<std::shared_ptr<RenderTexture>> Graphics::TakeCaptureRequests() {
  std::vector<std::shared_ptr<RenderTexture>> out;
  // Swapping with an empty vector hands each request out once and leaves the list empty for the
  // next frame. A target queued twice comes back twice.
  out.swap(Captures());
  return out;
}

void Graphics::Reflect(ClassBuilder<Graphics>& c) {
  c.StaticMethodFn("Blit", [](std::shared_ptr<Texture2D> src, std::shared_ptr<RenderTexture> dest,
                              std::shared_ptr<Material> material, Value pass) {
    if (!src) throw BindError("Graphics.Blit needs a source texture");
    Blit(src, dest, material, pass.is_nil() ? -1 : static_cast<int>(pass.AsInt()));
  });
  c.StaticMethodFn("CaptureNextFrame", [](std::shared_ptr<RenderTexture> target) {
    if (!target) throw BindError("Graphics.CaptureNextFrame needs a render texture");
    CaptureNextFrame(target);
  });
}

}  // namespace engine
