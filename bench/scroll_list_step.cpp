// One scroll step of a 100-entry list over a pool of 12 rows (the content moves one 40 px row, the
// scroll rectangle tells its listeners, the list moves a row to the other end and calls the
// script's refreshItem), against the same refreshItem calls into Lua made directly. The steps
// sweep the list down to its end and back, so both directions are measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "bind/convert.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/scroll_rect.h"
#include "host/types.h"
#include "ui/scroll_views.h"

namespace {

// The sample list's refresh: the row's label and its alternating shade.
constexpr const char* kSetup = R"(
  local shades = { Engine.Color(0.2, 0.3, 0.55, 1), Engine.Color(0.16, 0.24, 0.45, 1) }
  refreshed = 0
  list.refreshItem = function(item, index)
    refreshed = refreshed + 1
    item.transform:Find("Label"):GetComponent("engine.Text").text = string.format("条目 Entry %d", index + 1)
    item:GetComponent("engine.Image").color = shades[index % 2 + 1]
  end
)";

struct ListScene {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world;
  std::unique_ptr<bind::LuaState> lua;
  engine::ScrollRect* scroll = nullptr;
  engine::RectTransform* content = nullptr;
  Kelmora::SuperScrollView* list = nullptr;
  float y = 20;  // between row edges, so each 40 px step crosses exactly one
  float dir = 40;

  ListScene() {
    Kelmora::RegisterAllTypes();
    world = std::make_unique<engine::World>(clock);
    lua = std::make_unique<bind::LuaState>();
    engine::Screen::SetSize(1334, 750);
    auto* root = world->CreateGameObject("Canvas");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::Canvas>()->FitToScreen({1334, 750});
    auto* view = world->CreateGameObject("List", root->transform());
    auto* vrt = view->AddComponent<engine::RectTransform>();
    vrt->set_pivot({0.5f, 1});
    vrt->set_sizeDelta({240, 400});
    view->AddComponent<engine::Image>();
    view->AddComponent<engine::RectMask2D>();
    scroll = view->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    content = world->CreateGameObject("Content", view->transform())->AddComponent<engine::RectTransform>();
    content->set_anchorMin({0.5f, 1});
    content->set_anchorMax({0.5f, 1});
    content->set_pivot({0.5f, 1});
    content->set_sizeDelta({240, 400});
    scroll->content = engine::Handle<engine::RectTransform>(content);
    list = view->AddComponent<Kelmora::SuperScrollView>();
    auto row = std::make_shared<engine::Template>();
    row->data = {{"name", "Row"},
                 {"components",
                  {{{"type", "engine.RectTransform"}, {"fields", {{"sizeDelta", {{"x", 224}, {"y", 36}}}}}},
                   {{"type", "engine.Image"}}}},
                 {"children",
                  {{{"name", "Label"},
                    {"components",
                     {{{"type", "engine.RectTransform"}},
                      {{"type", "engine.Text"}, {"fields", {{"fontSize", 22}}}}}}}}}};
    list->itemTemplate = row;
    list->itemHeight = 40;
    list->ItemWidth = 224;
    list->rowCount = 1;
    list->maxItemCount = 12;
    list->datasNum = 100;
    list->isUpperStart = true;
    lua_State* L = lua->L();
    bind::PushValue(L, engine::Value(static_cast<engine::Object*>(list)));
    lua_setglobal(L, "list");
    if (luaL_dostring(L, kSetup) != 0) throw std::runtime_error(lua_tostring(L, -1));
    world->Step(*clock, 1.0 / 30);  // the list starts: its pool of 12
    if (list->itemList.size() != 12) throw std::runtime_error("the list did not build its pool");
    Refreshed();  // the pool's own refreshes
  }

  // One row down (or up, after the end): what the scroll rectangle does after the content moved.
  void Step() {
    if ((dir > 0 && list->lastIndex == 99) || (dir < 0 && list->firstIndex == 0)) dir = -dir;
    y += dir;
    content->set_anchoredPosition({0, y});
    scroll->onValueChanged->Invoke(scroll->normalizedPosition());
  }

  // The same call as a step makes, on the row a step would refill.
  int next_ = 0;
  void RefreshOnly() {
    engine::Value args[] = {engine::Value(list->itemList[static_cast<size_t>(next_ % 12)].get()),
                            engine::Value(next_ % 100)};
    list->refreshItem->Call(args);
    ++next_;
  }

  // refreshItem calls since the last reading.
  double Refreshed() {
    lua_State* L = lua->L();
    lua_getglobal(L, "refreshed");
    double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_pushnumber(L, 0);
    lua_setglobal(L, "refreshed");
    return n;
  }
};

ListScene& Shared() {
  static ListScene scene;
  return scene;
}

constexpr int kSteps = 1000;

void ScrollStep(benchmark::State& s) {
  ListScene& scene = Shared();
  scene.Refreshed();
  for (auto _ : s)
    for (int i = 0; i < kSteps; ++i) scene.Step();
  s.counters["refresh_per_step"] =
      scene.Refreshed() / static_cast<double>(s.iterations() * static_cast<uint64_t>(kSteps));
  s.counters["pool"] = static_cast<double>(scene.content->transform()->childCount());
  s.SetItemsProcessed(s.iterations() * kSteps);
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMicrosecond);

void RefreshItemOnly(benchmark::State& s) {
  ListScene& scene = Shared();
  scene.Refreshed();
  for (auto _ : s)
    for (int i = 0; i < kSteps; ++i) scene.RefreshOnly();
  s.counters["refresh_per_step"] =
      scene.Refreshed() / static_cast<double>(s.iterations() * static_cast<uint64_t>(kSteps));
  s.SetItemsProcessed(s.iterations() * kSteps);
}
BENCHMARK(RefreshItemOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  Shared();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
