// A canvas whose drawing inputs did not change is drawn from the vertices it built last time. Every
// kind of change below, most of them host-code writes that count no scene change, must reach the
// very next frame's pixels, which must be what a renderer that never drew before draws.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/material.h"
#include "engine/ui/ui_text.h"
#include "render_fixture.h"

namespace {

struct Scene {
  engine::Canvas* back = nullptr;   // drawn first
  engine::Canvas* front = nullptr;  // overlaps it
  engine::Canvas* nested = nullptr;
  engine::Image* plain = nullptr;
  engine::Image* sprited = nullptr;
  engine::Image* tinted[2] = {};  // private materials with equal values: they share a draw state
  engine::Image* masker = nullptr;
  engine::Mask* mask = nullptr;
  engine::CanvasGroup* group = nullptr;
  engine::Text* text = nullptr;
  engine::Image* overlap = nullptr;
  std::shared_ptr<engine::Texture2D> texture;
};

class CanvasReuseTest : public render_test::RenderTest {
 public:
  using RenderTest::Draw;
  using RenderTest::pixels;
  using RenderTest::renderer;
  using RenderTest::world;

  Scene Build() {
    Scene s;
    s.back = MakeCanvas("Back");
    engine::GameObject* root = s.back->gameObject();
    s.plain = ImageAt(root, "Plain", {-50, 30}, {30, 30}, {1, 0.5f, 0, 1});
    s.texture = render_test::Solid(4, 4, {0, 1, 0, 1});
    s.sprited = ImageAt(root, "Sprited", {-10, 30}, {30, 30}, {1, 1, 1, 1}, render_test::SpriteOf(s.texture));
    auto shared = std::make_shared<engine::Material>(engine::Shader::Find("UI/Default"));
    for (int i = 0; i < 2; ++i) {
      s.tinted[i] = ImageAt(root, "Tinted", {30.0f + 40 * i, 30}, {30, 30}, {1, 1, 1, 1});
      s.tinted[i]->material = shared->Clone();
      s.tinted[i]->material->SetColor("_Color", {0.5f, 0.5f, 1, 1});
    }
    // A mask clipping a wide child to its own rectangle.
    s.masker = ImageAt(root, "Mask", {-40, -20}, {40, 30}, {0.2f, 0.2f, 0.2f, 1});
    s.mask = s.masker->gameObject()->AddComponent<engine::Mask>();
    ImageAt(s.masker->gameObject(), "Clipped", {0, 0}, {90, 10}, {1, 1, 0, 1});
    auto* grouped = Element(root, "Group", {20, -20}, {30, 30});
    s.group = grouped->gameObject()->AddComponent<engine::CanvasGroup>();
    ImageAt(grouped->gameObject(), "Faded", {0, 0}, {30, 30}, {1, 0, 1, 1});
    auto* text_rt = Element(root, "Text", {0, -45}, {140, 20});
    s.text = text_rt->gameObject()->AddComponent<engine::Text>();
    s.text->text = "abc";
    s.text->fontSize = 14;
    // A nested canvas that sorts on its own, over everything.
    auto* nested_rt = Element(root, "Nested", {25, -20}, {20, 20});
    s.nested = nested_rt->gameObject()->AddComponent<engine::Canvas>();
    s.nested->sortingOrder = -1;  // under the group it overlaps once it sorts on its own
    ImageAt(nested_rt->gameObject(), "InNested", {0, 0}, {20, 20}, {0, 1, 1, 1});
    s.front = MakeCanvas("Front");
    s.overlap = ImageAt(s.front->gameObject(), "Overlap", {-55, 30}, {20, 20}, {0, 0, 1, 1});
    return s;
  }

  // The frame a renderer that kept nothing draws of the same world.
  std::vector<uint8_t> Fresh(int w, int h) {
    std::vector<uint8_t> kept = pixels;
    renderer = std::make_unique<render::Renderer>();
    Draw(w, h);
    std::vector<uint8_t> fresh = pixels;
    pixels = kept;
    return fresh;
  }
};

struct ChangeCase {
  const char* name;
  std::function<void(CanvasReuseTest&, Scene&, int* w, int* h)> change;
};

class CanvasChangeTest : public CanvasReuseTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(CanvasChangeTest, TheNextFrameShowsTheChange) {
  Scene s = Build();
  int w = 160, h = 120;
  Draw(w, h);
  Draw(w, h);
  Draw(w, h);
  ASSERT_EQ(renderer->stats().canvases_rebuilt, 0) << "a frame with no change rebuilt a canvas";
  std::vector<uint8_t> before = pixels;
  GetParam().change(*this, s, &w, &h);
  Draw(w, h);
  std::vector<uint8_t> drawn = pixels;
  EXPECT_FALSE(drawn == before) << "the case changes nothing it could test";
  EXPECT_TRUE(drawn == Fresh(w, h)) << "the frame after the change drew kept vertices";
}

// Host code writes public members without counting a scene change; the setters used here count one.
INSTANTIATE_TEST_SUITE_P(
    Changes, CanvasChangeTest,
    ::testing::
        Values(
            ChangeCase{"Colour",
                       [](auto&, Scene& s, int*, int*) {
                         s.plain->color = {1, 0, 0, 1};
                       }},
            ChangeCase{"Sprite",
                       [](auto&, Scene& s, int*, int*) {
                         s.sprited->sprite = render_test::SpriteOf(render_test::Solid(4, 4, {1, 0, 0, 1}));
                       }},
            ChangeCase{"SpriteRemoved", [](auto&, Scene& s, int*, int*) { s.sprited->sprite = nullptr; }},
            ChangeCase{"MaterialProperty",
                       [](auto&, Scene& s, int*, int*) {
                         s.tinted[1]->material->SetColor("_Color", {1, 0, 0, 1});
                       }},
            ChangeCase{"MaterialDestroyed",
                       [](CanvasReuseTest& t, Scene& s, int*, int*) {
                         t.world->Destroy(s.tinted[0]->material.get());
                         t.world->Step();
                       }},
            ChangeCase{"TexturePixels",
                       [](auto&, Scene& s, int*, int*) {
                         s.texture->SetPixels(4, 4, std::vector<uint8_t>(64, 200));
                       }},
            ChangeCase{"TextureSize",
                       [](auto&, Scene& s, int*, int*) {
                         // The sprite keeps its 4x4 pixels: now the magenta left half of the texture.
                         std::vector<uint8_t> px(8 * 4 * 4, 255);
                         for (size_t i = 0; i < px.size(); i += 4)
                           if ((i / 4) % 8 < 4) px[i + 1] = 0;
                         s.texture->SetPixels(8, 4, std::move(px));
                       }},
            ChangeCase{"FillAmount",
                       [](auto&, Scene& s, int*, int*) {
                         s.sprited->type = engine::ImageType::Filled;
                         s.sprited->fillAmount = 0.3f;
                       }},
            ChangeCase{"GroupAlpha", [](auto&, Scene& s, int*, int*) { s.group->alpha = 0.25f; }},
            ChangeCase{"MaskOff", [](auto&, Scene& s, int*, int*) { s.mask->set_enabled(false); }},
            ChangeCase{"MaskGraphicHidden",
                       [](auto&, Scene& s, int*, int*) { s.mask->showMaskGraphic = false; }},
            ChangeCase{"SortingOrder", [](auto&, Scene& s, int*, int*) { s.back->sortingOrder = 5; }},
            ChangeCase{"NestedSortingOn",
                       [](auto&, Scene& s, int*, int*) { s.nested->overrideSorting = true; }},
            ChangeCase{
                "ScreenResized",
                [](auto&, Scene&, int* w, int* h) {
                  *w = 200;
                  *h = 90;
                }},
            ChangeCase{"ObjectDeactivated",
                       [](auto&, Scene& s, int*, int*) { s.plain->gameObject()->SetActive(false); }},
            ChangeCase{"TextChanged", [](auto&, Scene& s, int*, int*) { s.text->text = "xyz"; }},
            ChangeCase{"TextColour", [](auto&, Scene& s, int*, int*) { s.text->color = {1, 0, 0, 1}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame with no change builds nothing; a host-code change rebuilds only its own canvas; a counted
// scene change rebuilds every canvas.
TEST_F(CanvasReuseTest, OnlyTheCanvasThatChangedIsRebuilt) {
  Scene s = Build();
  s.nested->overrideSorting = true;
  Draw(160, 120);
  EXPECT_EQ(renderer->stats().canvases_rebuilt, 3);
  Draw(160, 120);
  Draw(160, 120);
  const render::FrameStats& st = renderer->stats();
  EXPECT_EQ(st.canvases_rebuilt, 0);
  EXPECT_EQ(st.canvases_reused, 3);
  size_t quads = st.quads;
  int calls = st.draw_calls;
  s.overlap->color = {1, 1, 1, 1};
  Draw(160, 120);
  EXPECT_EQ(renderer->stats().canvases_rebuilt, 1);
  EXPECT_EQ(renderer->stats().canvases_reused, 2);
  // Drawn from kept vertices, the frame has the same quads and draw calls as when built.
  EXPECT_EQ(renderer->stats().quads, quads);
  EXPECT_EQ(renderer->stats().draw_calls, calls);
  engine::MarkSceneChanged();
  Draw(160, 120);
  EXPECT_EQ(renderer->stats().canvases_rebuilt, 3);
}

}  // namespace
