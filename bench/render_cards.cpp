// One frame of 200 card-like objects, each a mesh with a private card-face material that raises
// the stencil, 10 sprites with private materials and 2 texts with private font materials, all
// clipped to their card (Subject), against the same quads (a text as one quad over its
// rectangle) as sprites through the sprite batcher with one shared material (Baseline). Both are whole frames
// of the renderer, ending with glFinish; the counters give each one's draw calls.
#include <benchmark/benchmark.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"
#include "render/gl_context.h"
#include "render/renderer.h"

namespace {

// The quad version draws 200 * (1 + 10 + 2) = 2600 quads with these counts.
constexpr int kCards = 200, kSpritesPerCard = 10, kTextsPerCard = 2, kW = 640, kH = 360;

// Created on the first call and kept until the process ends. Frame calls it before it makes the
// renderer, because GL work needs a context.
render::GlContext& Context() {
  static auto ctx = render::CreateHeadlessContext();
  return *ctx;
}

std::shared_ptr<engine::Sprite> Cell() {
  std::vector<uint8_t> px(32 * 32 * 4);
  // Setting the low three bits keeps every byte at 7 or more, so no pixel is fully transparent.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 53) | 7);
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(32, 32, std::move(px));
  auto s = engine::Sprite::Create(t, "cell");
  s->pixelsPerUnit = 160;  // 0.2 units
  return s;
}

// A grid of 20 columns and 10 rows, using integer division for the row. Card 45 is in column 5,
// row 2, at (-3.75, -2.5). Both scenes place their cards through this function, so they cover the
// same area.
engine::Vector3 CardPlace(int i) { return {-8.0f + (i % 20) * 0.85f, -4.5f + (i / 20) * 1.0f, 0}; }

engine::Camera* AddCamera(engine::World& world) {
  auto* cam = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  cam->transform()->set_localPosition({0, 0, -10});
  return cam;
}

// Builds the costly scene: each card's parts start from three common materials but end with their
// own copies, because the stencil number differs from card to card.
void BuildCards(engine::World& world, const std::shared_ptr<engine::Sprite>& cell) {
  auto face = std::make_shared<engine::Material>("Custom/CardFace");
  auto sprite_mat = std::make_shared<engine::Material>("Sprites/Default");
  auto font_mat = std::make_shared<engine::Material>("UI/Default");
  for (int i = 0; i < kCards; ++i) {
    // Runs from 1 to 255 and never gives 0, so it fits an eight-bit stencil. With 200 cards no
    // number repeats; from i = 255 on it would start again at 1.
    int stencil = i % 255 + 1;
    auto* card = world.CreateGameObject("Card");
    card->transform()->set_localPosition(CardPlace(i));
    auto mesh = card->AddComponent<engine::MeshFilter>()->mesh();
    // A face of 0.7 by 0.9 units, its corners going round from the lower left. The two triangles
    // below share the diagonal from corner 0 to corner 2.
    mesh->vertices = {{-0.35f, -0.45f, 0}, {-0.35f, 0.45f, 0}, {0.35f, 0.45f, 0}, {0.35f, -0.45f, 0}};
    mesh->uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    mesh->set_triangles({0, 1, 2, 0, 2, 3});
    auto* mr = card->AddComponent<engine::MeshRenderer>();
    mr->set_sharedMaterial(face);
    // Set through material() rather than on `face`, which all the cards share and which would keep
    // only the last number.
    mr->material()->SetInt("_Stencil", stencil);
    for (int s = 0; s < kSpritesPerCard; ++s) {
      auto* go = world.CreateGameObject("Sprite", card->transform());
      // Two rows of five: x goes from -0.25 to 0.23, y is -0.3 or 0.2. BuildQuads repeats this
      // formula, so change both together.
      go->transform()->set_localPosition({-0.25f + (s % 5) * 0.12f, -0.3f + (s / 5) * 0.5f, 0});
      auto* sr = go->AddComponent<engine::SpriteRenderer>();
      sr->sprite = cell;
      // Above the face, which must already have written its stencil number when the sprites are
      // tested against it.
      sr->sortingOrder = 1;
      sr->set_sharedMaterial(sprite_mat);
      auto own = sr->material();
      own->SetInt("_Stencil", stencil);
      // Draws only where the stencil holds this card's number, which clips the sprite to its card.
      own->SetInt("_StencilComp", int(engine::CompareFunction::Equal));
    }
    auto* canvas_go = world.CreateGameObject("Canvas", card->transform());
    // At this scale the canvas of 70 by 90 covers the card's 0.7 by 0.9 units, and a text offset
    // of 30 is 0.3 units.
    canvas_go->transform()->set_localScale({0.01f, 0.01f, 1});
    auto* rt = canvas_go->AddComponent<engine::RectTransform>();
    rt->set_sizeDelta({70, 90});
    auto* canvas = canvas_go->AddComponent<engine::Canvas>();
    canvas->renderMode = engine::RenderMode::WorldSpace;
    canvas->sortingOrder = 2;
    for (int t = 0; t < kTextsPerCard; ++t) {
      auto* go = world.CreateGameObject("Text", canvas_go->transform());
      auto* trt = go->AddComponent<engine::RectTransform>();
      trt->set_sizeDelta({60, 20});
      trt->set_anchoredPosition({0, t ? -30.0f : 30.0f});
      auto* text = go->AddComponent<engine::Text>();
      text->text = t ? "Atk 3" : "Hero";
      text->fontSize = 12;
      // Every text gets its own clone, so setting the stencil number does not touch the other
      // cards' texts.
      text->material = font_mat->Clone();
      text->material->SetInt("_Stencil", stencil);
      text->material->SetInt("_StencilComp", int(engine::CompareFunction::Equal));
    }
  }
}

// The same quads as sprites with one material: the card's face, its sprites where they are,
// and a quad over each text's rectangle (a cell is 0.2 units square).
void BuildQuads(engine::World& world, const std::shared_ptr<engine::Sprite>& cell) {
  // All quads keep this one material. Asking a renderer for material() here would give it a
  // private copy and spoil the batching being compared.
  auto shared = std::make_shared<engine::Material>("Sprites/Default");
  auto quad = [&](engine::Vector3 at, engine::Vector3 scale) {
    auto* go = world.CreateGameObject("Quad");
    go->transform()->set_localPosition(at);
    go->transform()->set_localScale(scale);
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->sprite = cell;
    sr->set_sharedMaterial(shared);
  };
  for (int i = 0; i < kCards; ++i) {
    engine::Vector3 p = CardPlace(i);
    // The sprite is 0.2 units wide, so a scale of 3.5 by 4.5 gives the card's size.
    quad(p, {0.7f / 0.2f, 0.9f / 0.2f, 1});
    for (int s = 0; s < kSpritesPerCard; ++s)
      quad({p.x - 0.25f + (s % 5) * 0.12f, p.y - 0.3f + (s / 5) * 0.5f, 0}, {1, 1, 1});
    // A text rectangle of 60 by 20 canvas units is 0.6 by 0.2 in the world, hence a scale of 3 by
    // 1.
    for (int t = 0; t < kTextsPerCard; ++t)
      quad({p.x, p.y + (t ? -0.3f : 0.3f), 0}, {0.6f / 0.2f, 0.2f / 0.2f, 1});
  }
}

// Both benchmarks run through this one function and differ only in the scene that Build makes, so
// the camera, the size and the measured steps stay equal.
template <void (*Build)(engine::World&, const std::shared_ptr<engine::Sprite>&)>
void Frame(benchmark::State& state) {
  Context();
  auto cell = Cell();
  engine::World world(std::make_shared<engine::ManualClock>());
  AddCamera(world);
  Build(world, cell);
  render::Renderer renderer;
  // An untimed frame first, so that work done only on first use stays out of the loop.
  renderer.Render(world, kW, kH);
  for (auto _ : state) {
    renderer.Render(world, kW, kH);
    // Waits until GL has finished drawing, so the time covers the whole frame and not just its
    // submission.
    glFinish();
  }
  state.counters["draw_calls"] = renderer.stats().draw_calls;
  state.counters["quads"] = static_cast<double>(renderer.stats().quads);
}

void Cards_Subject(benchmark::State& state) { Frame<BuildCards>(state); }
void Cards_Baseline(benchmark::State& state) { Frame<BuildQuads>(state); }

BENCHMARK(Cards_Subject)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cards_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
