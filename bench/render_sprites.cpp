// One frame of 10,000 sprites from one atlas: the renderer's CPU time to collect, sort, build and
// submit it (Subject) against a hand-written batched draw of the same quads through the same
// program, vertex layout and GL calls (Baseline). Both end with glFinish, and the quads are a few
// pixels each, so the software rasteriser's share stays small and equal.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"
#include "render/batcher.h"
#include "render/gl_context.h"
#include "render/gpu_cache.h"
#include "render/quads.h"
#include "render/renderer.h"

namespace {

constexpr int kSprites = 10000, kW = 640, kH = 360;

// One context serves both benchmarks. Each calls this before its first GL call.
render::GlContext& Context() {
  static auto ctx = render::CreateHeadlessContext();
  return *ctx;
}

std::shared_ptr<engine::Texture2D> Atlas() {
  std::vector<uint8_t> px(256 * 256 * 4);
  // Setting the two low bits keeps every byte, alpha included, at 3 or more.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37) | 3);
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(256, 256, std::move(px));
  return t;
}

// 16 named sprites of 64x64 pixels cut from one texture.
std::vector<std::shared_ptr<engine::Sprite>> Sprites(const std::shared_ptr<engine::Texture2D>& atlas) {
  std::vector<std::shared_ptr<engine::Sprite>> out;
  for (int i = 0; i < 16; ++i) {
    auto s = std::make_shared<engine::Sprite>();
    s->texture = atlas;
    // Four columns and four rows of cells: sprite 6 starts at x = 128, y = 64.
    s->rect = {static_cast<float>(i % 4 * 64), static_cast<float>(i / 4 * 64), 64, 64};
    s->pixelsPerUnit = 1600;  // 0.04 units: a few pixels on screen
    s->set_name("cell_" + std::to_string(i));
    out.push_back(s);
  }
  return out;
}

// A grid of 125 columns and 80 rows. Sprite 130 is in column 5, row 1, at (-7.82, -4.68). Both
// benchmarks take their positions from here, so they draw the same picture.
engine::Vector2 Place(int i) { return {-8.5f + (i % 125) * 0.136f, -4.8f + (i / 125) * 0.12f}; }

// Builds one object per sprite and times only the renderer's frames. The scene does not change
// between frames.
void Renderer_Subject(benchmark::State& state) {
  Context();
  auto atlas = Atlas();
  auto sprites = Sprites(atlas);
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* cam = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  cam->transform()->set_localPosition({0, 0, -10});
  for (int i = 0; i < kSprites; ++i) {
    auto* go = world.CreateGameObject("Sprite");
    engine::Vector2 p = Place(i);
    go->transform()->set_localPosition({p.x, p.y, 0});
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = sprites[i % 16];
    // Neighbouring sprites get different orders, so creation order is not drawing order and there
    // is real sorting to do.
    sr->sortingOrder = i % 3;
  }
  render::Renderer renderer;
  // Uploads and other first-use work happen in this untimed frame.
  renderer.Render(world, kW, kH);
  for (auto _ : state) {
    renderer.Render(world, kW, kH);
    glFinish();
  }
  state.counters["draw_calls"] = renderer.stats().draw_calls;
  state.counters["quads"] = static_cast<double>(renderer.stats().quads);
}

// Creates all GL objects, the index buffer and the drawing order before the loop. Each timed pass
// then computes the vertices afresh, uploads them and draws everything with one call.
void Renderer_Baseline(benchmark::State& state) {
  Context();
  auto atlas = Atlas();
  auto sprites = Sprites(atlas);
  render::GpuCache gpu;
  render::OffscreenTarget screen;
  screen.Resize(kW, kH);
  GLuint tex = gpu.Get(atlas).texture;
  auto shader = engine::Shader::Find("Sprites/Default");
  std::string log;
  GLuint program = render::BuildProgram(shader->passes[0].vertex, shader->passes[0].fragment, &log);
  GLint u_size = glGetUniformLocation(program, "_ScreenSize"),
        u_tex = glGetUniformLocation(program, "_MainTex"), u_color = glGetUniformLocation(program, "_Color"),
        u_transparency = glGetUniformLocation(program, "_Transparency");
  GLuint vao = 0, vbo = 0, ibo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  // Bound before the set-up below, because the vertex array records the attribute layout and the
  // index buffer binding. Binding it again in the loop brings both back.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  using V = render::Vertex;
  glEnableVertexAttribArray(0);
  // The pointer call ties the attribute to the buffer bound to GL_ARRAY_BUFFER at that moment, so
  // vbo has to be bound first.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
  glEnableVertexAttribArray(2);
  // GL_TRUE scales the colour bytes to the range 0 to 1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, clip)));
  std::vector<uint32_t> idx(kSprites * 6);
  for (uint32_t q = 0; q < kSprites; ++q) {
    uint32_t b = q * 4, *o = &idx[q * 6];
    // Two triangles for each four vertices: quad 1 gives 4, 5, 6 and 4, 6, 7. This relies on the
    // vertices going round the quad, as the corner arrays in the loop do.
    o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
  // Only reserves room for 40000 vertices; the loop fills the same storage again in each frame.
  glBufferData(GL_ARRAY_BUFFER, kSprites * 4 * sizeof(V), nullptr, GL_STREAM_DRAW);
  // The same quads: sprites sorted by order the way the renderer would, positions in pixels.
  std::vector<int> order(kSprites);
  for (int i = 0; i < kSprites; ++i) order[i] = i;
  // The sort must be stable to keep creation order within each group: 0, 3, 6 and so on up to
  // 9999, then 1, 4, 7. It is done once, outside the timing.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return a % 3 < b % 3; });
  std::vector<V> verts(kSprites * 4);
  // Pixels per unit for a view 10 units high: 360 / 10 = 36.
  const float k = kH / 10.0f;
  for (auto _ : state) {
    // Writes in place through a raw pointer. It stays valid because `verts` already has its full
    // size and never grows.
    V* v = verts.data();
    for (int i : order) {
      const engine::Sprite& s = *sprites[i % 16];
      render::UvRect uv = render::SpriteUv(s, false);
      engine::Vector2 p = Place(i);
      // Half the side in pixels: 64 / 1600 / 2 * 36 = 0.72, so a sprite is 1.44 pixels wide.
      float half = s.rect.width / s.pixelsPerUnit / 2 * k;
      // The world origin falls on the middle of the target. Sprite 0 at (-8.5, -4.8) has its
      // centre at pixel (14, 7.2).
      float cx = kW / 2 + p.x * k, cy = kH / 2 + p.y * k;
      const float xs[4] = {cx - half, cx - half, cx + half, cx + half},
                  ys[4] = {cy - half, cy + half, cy + half, cy - half};
      // Same corner order as xs and ys; a different order would turn or mirror the image on the
      // quad.
      const float us[4] = {uv.u0, uv.u0, uv.u1, uv.u1}, vs[4] = {uv.v0, uv.v1, uv.v1, uv.v0};
      // Every corner is opaque white, and the clip rectangle is far larger than the target, so it
      // cuts nothing away.
      for (int c = 0; c < 4; ++c)
        *v++ = {xs[c], ys[c], us[c], vs[c], 255, 255, 255, 255, {-1e9f, -1e9f, 1e9f, 1e9f}};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screen.framebuffer());
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glUseProgram(program);
    glUniform2f(u_size, kW, kH);
    glUniform1i(u_tex, 0);
    glUniform4f(u_color, 1, 1, 1, 1);
    glUniform1f(u_transparency, 1);  // the shader's declared default, as the renderer sets it
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, verts.size() * sizeof(V), verts.data());
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, tex);
    // With an index buffer bound, the null pointer means offset 0 in that buffer. The call draws
    // all 60000 indices.
    glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_INT, nullptr);
    glFinish();
    benchmark::DoNotOptimize(verts.data());
  }
  state.counters["draw_calls"] = 1;
  glDeleteBuffers(1, &ibo);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
}

BENCHMARK(Renderer_Subject)->Unit(benchmark::kMicrosecond);
BENCHMARK(Renderer_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
