#pragma once
// Headless drawing for tests: one EGL context per process, a fresh renderer and world per test,
// and comparison with reference PNGs under tests/render/refs. KELMORA_UPDATE_REFS=1 rewrites the
// references; a mismatch writes actual, expected and difference images next to the test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"
#include "render/gl_context.h"
#include "render/renderer.h"

// The vertex stage of test shaders that draw quads given in screen pixels.
inline constexpr const char* kScreenQuadVertexStage = R"(  vertex
#version 330 core
layout(location = 0) in vec2 a_pos;
uniform vec2 _ScreenSize;
void main() { gl_Position = vec4(a_pos / _ScreenSize * 2.0 - 1.0, 0.0, 1.0); }
  end
)";

namespace render_test {

// A texture of one colour, or with a `border`-pixel frame of a second colour.
std::shared_ptr<engine::Texture2D> Solid(int w, int h, engine::Color c);
std::shared_ptr<engine::Texture2D> Framed(int w, int h, int border, engine::Color frame,
                                          engine::Color inside);
std::shared_ptr<engine::Sprite> SpriteOf(std::shared_ptr<engine::Texture2D> t, float border = 0);

// A texture drawn by a function of (x, y) in 0..1 from the top-left.
template <typename F>
std::shared_ptr<engine::Texture2D> Pattern(int w, int h, F f) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      engine::Color c = f((x + 0.5f) / w, (y + 0.5f) / h);
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = b(c.r), p[1] = b(c.g), p[2] = b(c.b), p[3] = b(c.a);
    }
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(w, h, std::move(px));
  return t;
}

// A sunset: blue sky to orange, with a yellow sun.
std::shared_ptr<engine::Texture2D> Sunset();

struct Pixel {
  int r, g, b, a;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  engine::Canvas* MakeCanvas(const char* name = "Canvas");
  // A child with a RectTransform of `size` at `pos` (anchored at the parent's centre).
  engine::RectTransform* Element(engine::GameObject* parent, const char* name, engine::Vector2 pos,
                                 engine::Vector2 size);
  engine::Image* ImageAt(engine::GameObject* parent, const char* name, engine::Vector2 pos,
                         engine::Vector2 size, engine::Color color,
                         std::shared_ptr<engine::Sprite> sprite = nullptr);

  // A camera at z = -10 with a black background: 2 * ortho_size units tall.
  engine::Camera* WorldCamera(float ortho_size = 1);
  // A white 1x1-unit sprite of `color` at `pos`.
  engine::SpriteRenderer* SpriteAt(engine::Vector3 pos, engine::Color color,
                                   std::shared_ptr<engine::Material> material = nullptr, int order = 0);

  void Draw(int w, int h);
  Pixel At(int x, int y) const;  // y from the top, like the PNG
  // Compares the last frame with refs/<name>.png.
  void ExpectMatchesReference(const std::string& name, int tolerance = 3, double max_bad_fraction = 0.002);
  void WritePng(const std::string& path) const;

  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world;
  std::unique_ptr<render::Renderer> renderer;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

render::GlContext& SharedContext();

// Blits its camera's image through one pass of its material; no material: a plain copy.
class PassEffect : public engine::ImageEffect {
  ENGINE_OBJECT(PassEffect, engine::ImageEffect)

 public:
  std::shared_ptr<engine::Material> material;
  int pass = -1;
  bool through_temporary = false;
  void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& src,
                     const std::shared_ptr<engine::RenderTexture>& dest) override;
};

}  // namespace render_test
