/*
 * Builds small textures and scenes, renders them headlessly and checks the resulting pixels
 * against stored PNGs. A test fills the world made in SetUp through the helpers, then calls Draw,
 * which renders one frame and reads it back. At, WritePng and ExpectMatchesReference work on that
 * stored frame, so they need a Draw first. World and renderer are new for each test, while the GL
 * context is made once and shared. PassEffect sends a camera's image through a material in one
 * blit or two.
 */
#include "render/render_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/input.h"

namespace render_test {

// The variables are set before the context is created so that the driver sees them while starting.
// The last argument 0 keeps a value already present in the environment.
render::GlContext& SharedContext() {
  // The software rasteriser draws on the test's own thread and the shader cache, which writes
  // from a thread of its own, stays off: no worker threads for the leak checker to stop, and
  // the same pixels however loaded the machine is.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  static std::unique_ptr<render::GlContext> ctx = render::CreateHeadlessContext();
  return *ctx;
}

std::shared_ptr<engine::Texture2D> Framed(int w, int h, int border, engine::Color frame,
                                          engine::Color inside) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  // Adding 0.5 rounds to nearest: 0.5 gives 128. Nothing clamps here, unlike in Pattern, so
  // channels must lie in 0..1.
  auto b = [](float v) { return static_cast<uint8_t>(v * 255 + 0.5f); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With w = 8 and border = 2, columns 0, 1, 6 and 7 are frame. A border of 0 makes no pixel
      // an edge, which is how Solid reuses this.
      bool edge = x < border || y < border || x >= w - border || y >= h - border;
      engine::Color c = edge ? frame : inside;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = b(c.r), p[1] = b(c.g), p[2] = b(c.b), p[3] = b(c.a);
    }
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(w, h, std::move(px));
  return t;
}

std::shared_ptr<engine::Texture2D> Solid(int w, int h, engine::Color c) { return Framed(w, h, 0, c, c); }

std::shared_ptr<engine::Texture2D> Sunset() {
  return Pattern(32, 32, [](float x, float y) {
    // Distance from the sun's centre in 0..1 units; the radius 0.18 is about 5.8 of the 32 pixels.
    float d = std::hypot(x - 0.6f, y - 0.45f);
    engine::Color sky{0.15f + 0.8f * y, 0.25f + 0.3f * y, 0.7f - 0.5f * y, 1};
    return d < 0.18f ? engine::Color{1, 0.9f, 0.3f, 1} : sky;
  });
}

std::shared_ptr<engine::Sprite> SpriteOf(std::shared_ptr<engine::Texture2D> t, float border) {
  auto s = engine::Sprite::Create(std::move(t), "sprite");
  for (float& b : s->border) b = border;
  return s;
}

void RenderTest::SetUp() {
  // Comes first so that a context exists when the renderer is built.
  SharedContext();
  world = std::make_unique<engine::World>(clock);
  renderer = std::make_unique<render::Renderer>();
}

void RenderTest::TearDown() {
  renderer.reset();
  world.reset();
  // Input state is static and would otherwise carry over into the next test.
  engine::Input::Reset();
}

engine::Canvas* RenderTest::MakeCanvas(const char* name) {
  auto* go = world->CreateGameObject(name);
  go->AddComponent<engine::RectTransform>();
  return go->AddComponent<engine::Canvas>();
}

engine::RectTransform* RenderTest::Element(engine::GameObject* parent, const char* name, engine::Vector2 pos,
                                           engine::Vector2 size) {
  auto* go = world->CreateGameObject(name, parent->transform());
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->set_sizeDelta(size);
  rt->set_anchoredPosition(pos);
  return rt;
}

engine::Image* RenderTest::ImageAt(engine::GameObject* parent, const char* name, engine::Vector2 pos,
                                   engine::Vector2 size, engine::Color color,
                                   std::shared_ptr<engine::Sprite> sprite) {
  auto* rt = Element(parent, name, pos, size);
  auto* img = rt->gameObject()->AddComponent<engine::Image>();
  img->color = color;
  img->sprite = std::move(sprite);
  return img;
}

engine::Camera* RenderTest::WorldCamera(float ortho_size) {
  auto* go = world->CreateGameObject("Camera");
  go->transform()->set_localPosition({0, 0, -10});
  auto* cam = go->AddComponent<engine::Camera>();
  cam->orthographicSize = ortho_size;
  cam->backgroundColor = {0, 0, 0, 1};
  return cam;
}

engine::SpriteRenderer* RenderTest::SpriteAt(engine::Vector3 pos, engine::Color color,
                                             std::shared_ptr<engine::Material> material, int order) {
  auto* go = world->CreateGameObject("Sprite");
  go->transform()->set_localPosition(pos);
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  // The texture is white so that the sprite's own colour decides what is drawn.
  sr->sprite = SpriteOf(Solid(100, 100, {1, 1, 1, 1}));
  sr->color = color;
  sr->sortingOrder = order;
  sr->set_sharedMaterial(std::move(material));
  return sr;
}

void RenderTest::Draw(int w, int h) {
  // The layout and the renderer must work with the same size, so it is set before rendering.
  engine::Screen::SetSize(w, h);
  renderer->Render(*world, w, h);
  pixels = renderer->ReadScreen();
  width = w;
  height = h;
}

Pixel RenderTest::At(int x, int y) const {
  // Rows are packed from the top, 4 bytes a pixel: at width 160, (2, 1) starts at byte 648. There
  // is no range check, so x and y must lie inside the last frame.
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void RenderTest::WritePng(const std::string& path) const {
  auto png = engine::EncodePng(width, height, pixels);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

void RenderTest::ExpectMatchesReference(const std::string& name, int tolerance, double max_bad_fraction) {
  const char* src = std::getenv("KELMORA_SOURCE_DIR");
  std::filesystem::path dir =
      std::filesystem::path(src ? src : KELMORA_TEST_SOURCE_DIR) / "tests/render/refs";
  std::filesystem::path ref = dir / (name + ".png");
  // Only the exact value 1 rewrites the reference; the test then compares nothing.
  if (const char* up = std::getenv("KELMORA_UPDATE_REFS"); up && std::string(up) == "1") {
    WritePng(ref.string());
    return;
  }
  std::ifstream in(ref, std::ios::binary);
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_TRUE(in) << "no reference image " << ref << " (KELMORA_UPDATE_REFS=1 writes it)";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto expected = engine::DecodeImage(bytes, ref.string());
  // Equal sizes are required before the loop below, which indexes both images with the same
  // offset.
  ASSERT_EQ(expected->width(), width);
  ASSERT_EQ(expected->height(), height);
  const auto& e = expected->pixels();
  std::vector<uint8_t> diff(pixels.size());
  size_t bad = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    int worst = 0;
    // A pixel is judged by its worst channel, alpha included: at tolerance 3, differences of 3, 3,
    // 3 and 3 pass, while a single 4 counts as bad.
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(pixels[i + c]) - int(e[i + c])));
    bool off = worst > tolerance;
    bad += off;
    // The difference image is opaque, red where a pixel is off and black elsewhere.
    diff[i] = off ? 255 : 0;
    diff[i + 1] = diff[i + 2] = 0;
    diff[i + 3] = 255;
  }
  // A share of pixels, not of bytes: a 160x120 frame has 19200, so the default 0.002 lets 38 bad
  // pixels through and fails at 39.
  double fraction = static_cast<double>(bad) / (pixels.size() / 4);
  if (fraction > max_bad_fraction) {
    std::string base = name;
    WritePng(base + ".actual.png");
    auto png = engine::EncodePng(width, height, diff);
    std::ofstream(base + ".diff.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
    // Without overwrite_existing, a copy left by an earlier failure would make this throw.
    std::filesystem::copy_file(ref, base + ".expected.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_LE(fraction, max_bad_fraction) << bad << " pixels differ from " << ref << " by more than "
                                        << tolerance << "; see " << name << ".actual.png / .diff.png";
}

ENGINE_DEFINE_TYPE(PassEffect, "test.PassEffect")

void PassEffect::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& src,
                               const std::shared_ptr<engine::RenderTexture>& dest) {
  if (!through_temporary) {
    engine::Graphics::Blit(src, dest, material, pass);
    return;
  }
  // This path always runs passes 0 and 1 and ignores `pass`, so the material needs both. The
  // temporary has the source's size and is released only after the second blit has read it.
  auto tmp = engine::RenderTexture::GetTemporary(src->width(), src->height());
  engine::Graphics::Blit(src, tmp, material, 0);
  engine::Graphics::Blit(tmp, dest, material, 1);
  engine::RenderTexture::ReleaseTemporary(tmp);
}

}  // namespace render_test
