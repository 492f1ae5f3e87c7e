// A screen of 2,000 images and 500 texts, headless: 5 panels of 10 rows in nested layout groups
// with fitters, each frame's event-system step (which lays out for hit tests) and the renderer's
// frame timed without the GL work (the renderer's submission time is taken off, glFinish runs
// outside the timed part). Screen_Subject is the
// nested screen with nothing changing, Screen_Baseline the same items placed flat (no groups, no
// fitters); ScreenChanging_Subject changes 10% of the images and texts each frame (colour, text,
// size) against the static nested screen (ScreenChanging_Baseline). Times are CPU ms per frame for
// layout and batching; the ratio lines compare them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "render/gl_context.h"
#include "render/renderer.h"
#include "render/text_layout.h"

namespace {

constexpr int kW = 1920, kH = 1080, kPanels = 5, kRows = 10, kGroupsPerRow = 2, kImagesPerGroup = 20,
              kTextsPerGroup = 5;

render::GlContext& Context() {
  static auto ctx = render::CreateHeadlessContext();
  return *ctx;
}

std::shared_ptr<engine::Sprite> MakeSprite() {
  std::vector<uint8_t> px(64 * 64 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37) | 3);
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(64, 64, std::move(px));
  auto s = std::make_shared<engine::Sprite>();
  s->texture = t;
  s->rect = {0, 0, 64, 64};
  return s;
}

engine::RectTransform* Ui(engine::World& w, const char* name, engine::GameObject* parent) {
  auto* go = w.CreateGameObject(name);
  go->transform()->SetParent(parent->transform(), false);
  return go->AddComponent<engine::RectTransform>();
}

struct Screen {
  engine::World world{std::make_shared<engine::ManualClock>()};
  engine::GameObject* canvas = nullptr;
  engine::EventSystem* events = nullptr;
  std::vector<engine::Image*> images;
  std::vector<engine::Text*> texts;
};

engine::GameObject* MakeCanvas(Screen& s) {
  auto* go = s.world.CreateGameObject("Canvas");
  go->AddComponent<engine::RectTransform>();
  go->AddComponent<engine::Canvas>();
  s.events = s.world.CreateGameObject("EventSystem")->AddComponent<engine::EventSystem>();
  return go;
}

void MakeText(Screen& s, engine::RectTransform* rt, int i) {
  auto* t = rt->gameObject()->AddComponent<engine::Text>();
  t->text = "Item " + std::to_string(i);
  t->fontSize = 12;
  s.texts.push_back(t);
}

// The nested screen: a vertical group of panels, each a vertical group of rows, each row a
// horizontal group of two horizontal groups of images and texts; every group fits its content.
void BuildNested(Screen& s, const std::shared_ptr<engine::Sprite>& sprite) {
  s.canvas = MakeCanvas(s);
  auto fit = [](engine::RectTransform* rt) {
    auto* f = rt->gameObject()->AddComponent<engine::ContentSizeFitter>();
    f->horizontalFit = engine::FitMode::PreferredSize;
    f->verticalFit = engine::FitMode::PreferredSize;
  };
  auto group = [](engine::RectTransform* rt, bool vertical) {
    engine::HorizontalOrVerticalLayoutGroup* g =
        vertical ? static_cast<engine::HorizontalOrVerticalLayoutGroup*>(
                       rt->gameObject()->AddComponent<engine::VerticalLayoutGroup>())
                 : rt->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
    g->childControlWidth = g->childControlHeight = true;
    g->childForceExpandWidth = g->childForceExpandHeight = false;
    g->spacing = 2;
  };
  auto* top = Ui(s.world, "Panels", s.canvas);
  top->set_anchorMin({0, 1});
  top->set_anchorMax({0, 1});
  top->set_pivot({0, 1});
  group(top, true);
  fit(top);
  int n = 0;
  for (int p = 0; p < kPanels; ++p) {
    auto* panel = Ui(s.world, "Panel", top->gameObject());
    group(panel, true);
    fit(panel);
    for (int r = 0; r < kRows; ++r) {
      auto* row = Ui(s.world, "Row", panel->gameObject());
      group(row, false);
      fit(row);
      for (int g = 0; g < kGroupsPerRow; ++g) {
        auto* cell = Ui(s.world, "Cell", row->gameObject());
        group(cell, false);
        fit(cell);
        for (int i = 0; i < kImagesPerGroup; ++i) {
          auto* rt = Ui(s.world, "Image", cell->gameObject());
          auto* le = rt->gameObject()->AddComponent<engine::LayoutElement>();
          le->preferredWidth = le->preferredHeight = 16;
          auto* img = rt->gameObject()->AddComponent<engine::Image>();
          img->sprite = sprite;
          s.images.push_back(img);
          if (i % 4 == 3) MakeText(s, Ui(s.world, "Text", cell->gameObject()), n++);
        }
      }
    }
  }
}

// The same items where the nested screen put them, each a direct child of the canvas.
void BuildFlat(Screen& s, const Screen& nested, const std::shared_ptr<engine::Sprite>& sprite) {
  s.canvas = MakeCanvas(s);
  auto copy = [&](const engine::RectTransform& from) {
    engine::Vector3 corners[4];
    from.GetWorldCorners(corners);
    auto* rt = Ui(s.world, "Item", s.canvas);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta({corners[2].x - corners[0].x, corners[2].y - corners[0].y});
    rt->set_anchoredPosition({corners[0].x, corners[0].y});
    return rt;
  };
  // In the nested screen's drawing order, so both batch alike.
  int n = 0;
  std::function<void(const engine::Transform&)> walk = [&](const engine::Transform& t) {
    if (auto* img = t.gameObject()->GetComponent<engine::Image>();
        img && t.parent() != nested.canvas->transform())
      if (std::find(nested.images.begin(), nested.images.end(), img) != nested.images.end())
        copy(*img->rectTransform())->gameObject()->AddComponent<engine::Image>()->sprite = sprite;
    if (auto* text = t.gameObject()->GetComponent<engine::Text>())
      MakeText(s, copy(*text->rectTransform()), n++);
    for (const engine::Transform* c : t.children()) walk(*c);
  };
  walk(*nested.canvas->transform());
}

// A tenth of the items, a different tenth each frame: images change colour (every fourth one its
// size too), texts their text. Written as scripts write them, so they count as scene changes.
void Change(Screen& s, int frame) {
  for (size_t i = frame % 10; i < s.images.size(); i += 10) {
    engine::Image* img = s.images[i];
    img->color = {1, (frame % 7) / 7.0f, 1, 1};
    if (i % 4 == 0)
      if (auto* le = img->GetComponent<engine::LayoutElement>()) le->preferredWidth = 14 + frame % 4;
  }
  for (size_t i = frame % 10; i < s.texts.size(); i += 10) s.texts[i]->text = "Item " + std::to_string(frame);
  engine::MarkSceneChanged();
}

std::vector<double> g_ms[4];

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One frame as the game runs it: the event system's step, then the renderer's frame.
void RunFrames(benchmark::State& state, Screen& s, bool changing, std::vector<double>& out) {
  Context();
  engine::Screen::SetSize(kW, kH);
  render::Renderer renderer;
  engine::EventSystem* es = s.events;
  for (int i = 0; i < 10; ++i) {  // settle the layout and warm the caches
    es->Process();
    renderer.Render(s.world, kW, kH);
  }
  glFinish();
  int frame = 0;
  double total = 0, submit = 0;
  for (auto _ : state) {
    if (changing) Change(s, frame);
    ++frame;
    auto start = std::chrono::steady_clock::now();
    es->Process();
    renderer.Render(s.world, kW, kH);
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time GL took to take the batches is the driver's (a software one here), not layout's.
    double gl = renderer.stats().submit_seconds;
    state.SetIterationTime(t - gl);
    total += t - gl;
    submit += gl;
    glFinish();
  }
  out.push_back(total / static_cast<double>(state.iterations()) * 1e3);
  state.counters["median_submit_ms"] = submit / static_cast<double>(state.iterations()) * 1e3;
  state.counters["quads"] = static_cast<double>(renderer.stats().quads);
  state.counters["draw_calls"] = static_cast<double>(renderer.stats().draw_calls);
  state.counters["canvases_reused"] = static_cast<double>(renderer.stats().canvases_reused);
}

// Each run builds its own screens and drops them before the next (worlds must not outlive main).
std::unique_ptr<Screen> Nested(const std::shared_ptr<engine::Sprite>& sprite) {
  auto s = std::make_unique<Screen>();
  BuildNested(*s, sprite);
  return s;
}

void Screen_Subject(benchmark::State& state) {
  Context();
  auto sprite = MakeSprite();
  RunFrames(state, *Nested(sprite), false, g_ms[0]);
}

void Screen_Baseline(benchmark::State& state) {
  Context();
  auto sprite = MakeSprite();
  auto nested = Nested(sprite);
  engine::Screen::SetSize(kW, kH);
  engine::LayoutRootCanvas(*nested->canvas->GetComponent<engine::Canvas>(), {kW, kH});
  for (int i = 0; i < 10; ++i) engine::LayoutTree(*nested->canvas->GetComponent<engine::RectTransform>());
  Screen flat;
  BuildFlat(flat, *nested, sprite);
  RunFrames(state, flat, false, g_ms[1]);
}

void ScreenChanging_Subject(benchmark::State& state) {
  Context();
  auto sprite = MakeSprite();
  RunFrames(state, *Nested(sprite), true, g_ms[2]);
}

void ScreenChanging_Baseline(benchmark::State& state) {
  Context();
  auto sprite = MakeSprite();
  RunFrames(state, *Nested(sprite), false, g_ms[3]);
}

BENCHMARK(Screen_Subject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Screen_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenChanging_Subject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenChanging_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double nested = Median(g_ms[0]), flat = Median(g_ms[1]), changing = Median(g_ms[2]),
         still = Median(g_ms[3]);
  if (nested > 0 && flat > 0)
    std::printf("ratio: nested screen static %.2f ms, laid out flat %.2f ms: %.2fx\n", nested, flat,
                nested / flat);
  if (changing > 0 && still > 0)
    std::printf("ratio: nested screen with 10%% changing %.2f ms, static %.2f ms: %.2fx\n", changing, still,
                changing / still);
  return 0;
}
