#pragma once
// Drawing from code: Graphics.Blit through a material's passes, post-processing components on
// cameras, and capturing the next frame. The drawing backend (src/render/) does the work; without
// one (no renderer alive) a blit draws nothing.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/render_model.h"

namespace engine {

// A post-processing step on a camera: after the camera has drawn, `src` holds its image and
// `dest` is where the result goes (null: the camera's own target). Effects of one camera run in
// component order, each one's destination the next one's source. The default copies.
class ImageEffect : public Component {
  ENGINE_OBJECT(ImageEffect, Component)

 public:
  virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                             const std::shared_ptr<RenderTexture>& dest);
  static void Reflect(ClassBuilder<ImageEffect>& c) {}
};

// An image effect written in a script: `script` is a table (an instance of a script class) whose
// `OnRenderImage(self, src, dest)` runs at this component's place among the camera's effects.
// Without a script or that function the image is copied through, so the picture is not lost.
class ScriptImageEffect : public ImageEffect {
  ENGINE_OBJECT(ScriptImageEffect, ImageEffect)

 public:
  std::shared_ptr<ScriptRef> script;
  void OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                     const std::shared_ptr<RenderTexture>& dest) override;
  static void Reflect(ClassBuilder<ScriptImageEffect>& c);
};

class Graphics : public Object {
  ENGINE_OBJECT(Graphics, Object)

 public:
  class Backend {
   public:
    virtual ~Backend() = default;
    // Draws `src` over the whole of `dest` (null: the current camera's target, else the screen)
    // through `material`'s pass `pass` (-1: every pass; no material: a plain copy).
    virtual void Blit(const std::shared_ptr<Texture2D>& src, const std::shared_ptr<RenderTexture>& dest,
                      const Material* material, int pass) = 0;
  };
  static void SetBackend(Backend* backend);

  static void Blit(const std::shared_ptr<Texture2D>& src, const std::shared_ptr<RenderTexture>& dest,
                   const std::shared_ptr<Material>& material = nullptr, int pass = -1);
  // The next frame the renderer finishes is copied into `target` (resized to the screen); the
  // burn transition and scene changes freeze the outgoing picture this way.
  static void CaptureNextFrame(const std::shared_ptr<RenderTexture>& target);
  // The backend takes the pending requests at the end of a frame.
  static std::vector<std::shared_ptr<RenderTexture>> TakeCaptureRequests();

  static void Reflect(ClassBuilder<Graphics>& c);
};

}  // namespace engine
