// The pooled list drawn mid-scroll, its viewport's mask clipping the rows at every edge.
#include <cmath>
#include <span>
#include <utility>

#include "engine/core/input.h"
#include "engine/ui/scroll_rect.h"
#include "render/render_fixture.h"
#include "ui/scroll_views.h"

namespace render_test {
namespace {

using engine::Color;

const Color kRowColours[] = {
    {0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.2f, 0.4f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};

// The script's refreshItem: each row coloured by its data index.
class ColourRows : public engine::Callable {
 public:
  engine::Value Call(std::span<const engine::Value> args) override {
    auto* go = static_cast<engine::GameObject*>(args[0].AsObject());
    go->GetComponent<engine::Image>()->color = kRowColours[args[1].AsInt() % 4];
    return {};
  }
};

TEST_F(RenderTest, TheListMidScrollIsClippedByItsViewport) {
  engine::Screen::SetSize(160, 120);
  auto* canvas = MakeCanvas();
  canvas->FitToScreen({160, 120});
  // A 100 x 60 view with its top edge 30 px from the screen's top, over rows 120 px wide (wider
  // than the view) every 20 px, 18 px tall.
  auto* view = ImageAt(canvas->gameObject(), "View", {0, 30}, {100, 60}, {0.25f, 0.25f, 0.25f, 1});
  view->rectTransform()->set_pivot({0.5f, 1});
  view->gameObject()->AddComponent<engine::RectMask2D>();
  auto* scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
  scroll->horizontal = false;
  auto* content = Element(view->gameObject(), "Content", {0, 0}, {100, 60});
  content->set_anchorMin({0.5f, 1});
  content->set_anchorMax({0.5f, 1});
  content->set_pivot({0.5f, 1});
  scroll->content = engine::Handle<engine::RectTransform>(content);
  auto* list = view->gameObject()->AddComponent<Kelmora::SuperScrollView>();
  list->itemTemplate = std::make_shared<engine::Template>();
  list->itemTemplate->data = {
      {"name", "row"},
      {"components",
       {{{"type", "engine.RectTransform"}, {"fields", {{"sizeDelta", {{"x", 120}, {"y", 18}}}}}},
        {{"type", "engine.Image"}}}}};
  list->itemHeight = 20;
  list->ItemWidth = 120;
  list->rowCount = 1;
  list->maxItemCount = 12;
  list->datasNum = 100;
  list->isUpperStart = true;
  list->refreshItem = std::make_shared<ColourRows>();
  world->Step(*clock, 1.0 / 30);
  // Half way down: rows 48 (its lower 8 px) to 51 (its upper 10 px) show.
  content->set_anchoredPosition({0, 970});
  world->Step(*clock, 1.0 / 30);
  world->Step(*clock, 1.0 / 30);
  ASSERT_EQ(list->firstIndex, 48);
  EXPECT_EQ(list->currentItemCount, 12);
  Draw(160, 120);
  auto is = [](Pixel p, Color c) {
    return std::abs(p.r - int(c.r * 255)) < 4 && std::abs(p.g - int(c.g * 255)) < 4 &&
           std::abs(p.b - int(c.b * 255)) < 4;
  };
  EXPECT_TRUE(is(At(80, 34), kRowColours[48 % 4]));
  EXPECT_TRUE(is(At(80, 39), {0.25f, 0.25f, 0.25f, 1}));  // the gap between rows: the view
  EXPECT_TRUE(is(At(80, 50), kRowColours[49 % 4]));
  EXPECT_TRUE(is(At(80, 85), kRowColours[51 % 4]));
  EXPECT_TRUE(is(At(35, 50), kRowColours[49 % 4]));
  // Outside the view nothing of the rows shows: above, below and beside it.
  for (auto [x, y] : {std::pair{80, 27}, std::pair{80, 93}, std::pair{27, 50}, std::pair{133, 50}})
    EXPECT_LT(At(x, y).r + At(x, y).g + At(x, y).b, 30) << x << "," << y;
  ExpectMatchesReference("scroll_list_mid");
}

}  // namespace
}  // namespace render_test
