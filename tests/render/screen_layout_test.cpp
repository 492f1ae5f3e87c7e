// Screens lay out again only when something they depend on changed: every kind of change below must
// still reach the picture, and a frame with no change must not shape any text again.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_text.h"
#include "render/text_layout.h"
#include "render_fixture.h"

namespace {

using engine::Vector2;

// A panel that fits its rows (vertical group), each row fitting its texts and images (horizontal).
struct Screen {
  engine::Canvas* canvas = nullptr;
  engine::RectTransform* panel = nullptr;
  engine::RectTransform* band = nullptr;  // stretched across the panel: follows its rectangle
  std::vector<engine::RectTransform*> rows;
  std::vector<engine::Text*> texts;
  std::vector<engine::Image*> images;
};

class ScreenLayoutTest : public render_test::RenderTest {
 public:
  // The change cases below build on these.
  using RenderTest::Draw;
  using RenderTest::world;

  engine::RectTransform* Child(engine::GameObject* parent, const char* name) {
    auto* go = world->CreateGameObject(name, parent->transform());
    return go->AddComponent<engine::RectTransform>();
  }

  template <typename G>
  G* Group(engine::RectTransform* rt) {
    auto* g = rt->gameObject()->AddComponent<G>();
    g->childControlWidth = g->childControlHeight = true;
    g->childForceExpandWidth = g->childForceExpandHeight = false;
    g->spacing = 4;
    auto* f = rt->gameObject()->AddComponent<engine::ContentSizeFitter>();
    f->horizontalFit = f->verticalFit = engine::FitMode::PreferredSize;
    return g;
  }

  Screen Build() {
    Screen s;
    s.canvas = MakeCanvas();
    s.panel = Child(s.canvas->gameObject(), "Panel");
    s.panel->set_anchorMin({0, 1});
    s.panel->set_anchorMax({0, 1});
    s.panel->set_pivot({0, 1});
    Group<engine::VerticalLayoutGroup>(s.panel);
    s.panel->gameObject()->AddComponent<engine::Image>()->color = {0, 0, 0.5f, 1};
    for (int r = 0; r < 3; ++r) {
      auto* row = Child(s.panel->gameObject(), "Row");
      Group<engine::HorizontalLayoutGroup>(row);
      s.rows.push_back(row);
      for (int i = 0; i < 3; ++i) {
        auto* img = Child(row->gameObject(), "Image");
        auto* le = img->gameObject()->AddComponent<engine::LayoutElement>();
        le->preferredWidth = le->preferredHeight = 12;
        s.images.push_back(img->gameObject()->AddComponent<engine::Image>());
        s.images.back()->color = {1, 0.5f, 0, 1};
        auto* t = Child(row->gameObject(), "Text")->gameObject()->AddComponent<engine::Text>();
        t->text = "ab" + std::to_string(r * 3 + i);
        t->fontSize = 12;
        s.texts.push_back(t);
      }
    }
    // Ignored by the group, stretched over the panel's lower half.
    s.band = Child(s.panel->gameObject(), "Band");
    s.band->gameObject()->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    s.band->set_anchorMin({0, 0});
    s.band->set_anchorMax({1, 0.5f});
    s.band->set_sizeDelta({0, 0});
    s.band->gameObject()->AddComponent<engine::Image>()->color = {0, 1, 0, 0.5f};
    return s;
  }

  // Every rectangle of the screen, where it is and how big.
  std::vector<float> Geometry(const Screen& s) {
    std::vector<float> out;
    std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
      if (auto* rt = t->gameObject()->GetComponent<engine::RectTransform>()) {
        engine::Vector3 c[4];
        rt->GetWorldCorners(c);
        for (auto& p : c) out.insert(out.end(), {p.x, p.y});
      }
      for (auto* child : t->children()) walk(child);
    };
    walk(s.canvas->transform());
    return out;
  }
};

struct ChangeCase {
  const char* name;
  std::function<void(ScreenLayoutTest&, Screen&, int* w, int* h)> change;
};

class ScreenChangeTest : public ScreenLayoutTest, public ::testing::WithParamInterface<ChangeCase> {};

// After the change the frames show what a full layout from scratch would: the same rectangles, the
// same pixels.
TEST_P(ScreenChangeTest, AChangeLaysOutAgainAndDrawsTheNewResult) {
  Screen s = Build();
  int w = 160, h = 120;
  Draw(w, h);
  Draw(w, h);
  std::vector<float> before = Geometry(s);
  GetParam().change(*this, s, &w, &h);
  world->Step();
  // A text that gets wider wraps at its old width in the first pass: two frames settle it.
  Draw(w, h);
  Draw(w, h);
  std::vector<float> drawn = Geometry(s);
  std::vector<uint8_t> drawn_pixels = pixels;
  EXPECT_NE(drawn, before) << "the case changes nothing it could test";
  // The truth: lay the whole tree out unconditionally until it settles, then draw.
  for (int i = 0; i < 3; ++i) engine::LayoutTree(*s.canvas->GetComponent<engine::RectTransform>());
  Draw(w, h);
  EXPECT_EQ(drawn, Geometry(s));
  EXPECT_TRUE(drawn_pixels == pixels) << "the frame after the change drew a stale layout";
}

// Host code writes public members without counting a scene change; scripts' writes count one.
INSTANTIATE_TEST_SUITE_P(
    Changes, ScreenChangeTest,
    ::testing::Values(
        ChangeCase{"TextWrittenByHostCode", [](auto&, Screen& s, int*, int*) { s.texts[4]->text = "a much longer text"; }},
        ChangeCase{"TextWrittenByAScript",
                   [](auto&, Screen& s, int*, int*) {
                     s.texts[0]->text = "wider still";
                     engine::MarkSceneChanged();
                   }},
        ChangeCase{"FontSize", [](auto&, Screen& s, int*, int*) { s.texts[8]->fontSize = 20; }},
        ChangeCase{"ChildAdded",
                   [](ScreenLayoutTest& t, Screen& s, int*, int*) {
                     auto* img = t.Child(s.rows[1]->gameObject(), "Added");
                     img->gameObject()->AddComponent<engine::Image>();
                   }},
        ChangeCase{"ChildRemoved", [](ScreenLayoutTest& t, Screen& s, int*, int*) { t.world->Destroy(s.rows[0]->gameObject()); }},
        ChangeCase{"ChildDeactivated", [](auto&, Screen& s, int*, int*) { s.rows[2]->gameObject()->SetActive(false); }},
        ChangeCase{"ChildActivated",
                   [](ScreenLayoutTest& t, Screen& s, int* w, int* h) {
                     s.rows[1]->gameObject()->SetActive(false);
                     t.Draw(*w, *h);
                     s.rows[1]->gameObject()->SetActive(true);
                     s.texts[3]->text = "back";
                   }},
        ChangeCase{"GroupSpacing",
                   [](auto&, Screen& s, int*, int*) {
                     s.panel->GetComponent<engine::VerticalLayoutGroup>()->spacing = 10;
                   }},
        ChangeCase{"GroupPadding",
                   [](auto&, Screen& s, int*, int*) {
                     s.rows[1]->GetComponent<engine::HorizontalLayoutGroup>()->paddingLeft = 9;
                   }},
        ChangeCase{"LayoutElementSize",
                   [](auto&, Screen& s, int*, int*) {
                     s.images[4]->GetComponent<engine::LayoutElement>()->preferredWidth = 30;
                   }},
        ChangeCase{"LayoutElementIgnored",
                   [](auto&, Screen& s, int*, int*) {
                     s.images[1]->GetComponent<engine::LayoutElement>()->ignoreLayout = true;
                   }},
        ChangeCase{"FitterMode",
                   [](auto&, Screen& s, int*, int*) {
                     s.panel->GetComponent<engine::ContentSizeFitter>()->horizontalFit = engine::FitMode::MinSize;
                   }},
        ChangeCase{"FitterDisabled",
                   [](auto&, Screen& s, int*, int*) {
                     s.panel->GetComponent<engine::ContentSizeFitter>()->set_enabled(false);
                     s.panel->set_sizeDelta({150, 100});
                   }},
        ChangeCase{"ParentRectangleByOffsets",
                   [](auto&, Screen& s, int*, int*) {
                     s.panel->GetComponent<engine::ContentSizeFitter>()->set_enabled(false);
                     s.panel->set_offsetMax({150, 0});
                   }},
        ChangeCase{"ScreenResized",
                   [](auto&, Screen&, int* w, int* h) {
                     *w = 200;
                     *h = 90;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenLayoutTest, AFrameWithNoChangeShapesNoTextAndAChangeShapesOnlyItsText) {
  Screen s = Build();
  Draw(160, 120);
  Draw(160, 120);
  uint64_t settled = render::TextLayoutsMade();
  Draw(160, 120);
  Draw(160, 120);
  EXPECT_EQ(render::TextLayoutsMade(), settled);
  // A script changes one text of nine: its width, its heights at the widths the passes give it and
  // its drawn mesh; every other text keeps its shapes (before, each was shaped about ten times a frame).
  s.texts[2]->text = "changed";
  engine::MarkSceneChanged();
  Draw(160, 120);
  Draw(160, 120);
  EXPECT_LE(render::TextLayoutsMade() - settled, 6u);
  EXPECT_GE(render::TextLayoutsMade() - settled, 1u);
  // A new colour is drawn from the kept shapes.
  settled = render::TextLayoutsMade();
  s.texts[5]->color = {1, 0, 0, 1};
  engine::MarkSceneChanged();
  Draw(160, 120);
  EXPECT_EQ(render::TextLayoutsMade(), settled);
}

// A size that changes during a pass drops only the remembered preferred sizes that read it (its
// ancestors', and those below it through stretched anchors): a pass after one image's new width
// works out each element's preferred size once, not again after every size the pass sets (before,
// about three times each here).
TEST_F(ScreenLayoutTest, ALeafsNewSizeWorksOutOnlyWhatDependsOnIt) {
  Screen s = Build();
  for (int r = 0; r < 12; ++r) {  // more rows of images in groups that fit them
    auto* row = Child(s.panel->gameObject(), "Row");
    Group<engine::HorizontalLayoutGroup>(row);
    for (int i = 0; i < 12; ++i) {
      auto* le = Child(row->gameObject(), "Image")->gameObject()->AddComponent<engine::LayoutElement>();
      le->preferredWidth = le->preferredHeight = 3;
      le->gameObject()->AddComponent<engine::Image>();
    }
  }
  Draw(160, 120);
  Draw(160, 120);
  std::vector<float> before = Geometry(s);
  uint64_t start = engine::PreferredSizesWorkedOut();
  s.images[4]->GetComponent<engine::LayoutElement>()->preferredWidth = 30;
  engine::MarkSceneChanged();
  auto* root = s.canvas->GetComponent<engine::RectTransform>();
  engine::LayoutTree(*root);
  uint64_t one_pass = engine::PreferredSizesWorkedOut() - start;
  size_t elements = 0;
  std::function<void(engine::Transform*)> count = [&](engine::Transform* t) {
    ++elements;
    for (auto* child : t->children()) count(child);
  };
  count(s.canvas->transform());
  EXPECT_LE(one_pass, elements);
  std::vector<float> after = Geometry(s);
  EXPECT_NE(after, before);
  // What the pass left is what passes from scratch give.
  for (int i = 0; i < 3; ++i) engine::LayoutTree(*root);
  EXPECT_EQ(after, Geometry(s));
}

// The event system lays a changed screen out, then the renderer again because that pass moved
// things: the second pass only settles what the first moved and keeps the preferred sizes it worked
// out (before, it worked out every one again), ending where passes from scratch do.
TEST_F(ScreenLayoutTest, TheSettlingPassKeepsWhatThePassBeforeWorkedOut) {
  Screen s = Build();
  Draw(160, 120);
  Draw(160, 120);
  s.images[4]->GetComponent<engine::LayoutElement>()->preferredWidth = 30;
  s.texts[7]->text = "longer text";
  engine::MarkSceneChanged();
  engine::LayoutRootCanvas(*s.canvas, {160, 120});
  uint64_t start = engine::PreferredSizesWorkedOut();
  engine::LayoutRootCanvas(*s.canvas, {160, 120});
  size_t elements = 0;
  std::function<void(engine::Transform*)> count = [&](engine::Transform* t) {
    ++elements;
    for (auto* child : t->children()) count(child);
  };
  count(s.canvas->transform());
  // Only those whose inputs the first pass changed after working them out (here 6 of 24).
  EXPECT_LE(engine::PreferredSizesWorkedOut() - start, elements / 3);
  std::vector<float> settled = Geometry(s);
  for (int i = 0; i < 3; ++i) engine::LayoutTree(*s.canvas->GetComponent<engine::RectTransform>());
  EXPECT_EQ(settled, Geometry(s));
}

// Host code may write what layout reads between the two passes without counting a change: the
// passes after it must not keep sizes worked out before the write.
TEST_F(ScreenLayoutTest, AWriteBetweenThePassesReachesTheSecond) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> write;
  } cases[] = {
      {"PreferredWidth",
       [](Screen& s) { s.images[1]->GetComponent<engine::LayoutElement>()->preferredWidth = 25; }},
      {"IgnoreLayout",
       [](Screen& s) { s.images[2]->GetComponent<engine::LayoutElement>()->ignoreLayout = true; }},
      {"Text", [](Screen& s) { s.texts[3]->text = "a much longer text"; }},
      {"FontSize", [](Screen& s) { s.texts[0]->fontSize = 20; }},
      {"Spacing", [](Screen& s) { s.rows[1]->GetComponent<engine::HorizontalLayoutGroup>()->spacing = 11; }},
      {"Padding",
       [](Screen& s) { s.rows[0]->GetComponent<engine::HorizontalLayoutGroup>()->paddingLeft = 9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.reset();  // each case on a screen of its own
    world = std::make_unique<engine::World>(clock);
    Screen s = Build();
    Draw(160, 120);
    Draw(160, 120);
    s.images[0]->GetComponent<engine::LayoutElement>()->preferredWidth = 20;  // the first pass moves things
    engine::MarkSceneChanged();
    engine::LayoutRootCanvas(*s.canvas, {160, 120});
    std::vector<float> first = Geometry(s);
    c.write(s);
    // As the frames after it would: until the layout settles.
    for (int i = 0; i < 3; ++i) engine::LayoutRootCanvas(*s.canvas, {160, 120});
    std::vector<float> second = Geometry(s);
    EXPECT_NE(first, second) << "the write changes nothing it could test";
    for (int i = 0; i < 3; ++i) engine::LayoutTree(*s.canvas->GetComponent<engine::RectTransform>());
    EXPECT_EQ(second, Geometry(s));
  }
}

// A text wrapped at a width its one-line layout fits in gives that layout's size without shaping
// again; where it does not fit it is laid out anew. Either way the size is a fresh layout's.
TEST_F(ScreenLayoutTest, AWrappedMeasureWithinTheOneLineWidthReusesIt) {
  struct Case {
    const char* text;
    float wrap_extra;  // the wrap width beyond the one-line width
    bool reshapes;
  } cases[] = {{"two words", 0, false},          {"two words", 5, false},
               {"two words", -1, true},          {"line one\nand a longer line two", 0, false},
               {"trailing spaces   ", 0, false}, {"much too long to fit", -40, true}};
  auto* canvas = MakeCanvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.wrap_extra));
    engine::Text* texts[2];
    for (auto*& t : texts) {
      t = Child(canvas->gameObject(), "Text")->gameObject()->AddComponent<engine::Text>();
      t->text = c.text;
      t->fontSize = 16;
    }
    engine::Vector2 line = render::MeasureText(*texts[0], -1);
    float wrap = line.x + c.wrap_extra;
    uint64_t before = render::TextLayoutsMade();
    engine::Vector2 got = render::MeasureText(*texts[0], wrap);
    EXPECT_EQ(render::TextLayoutsMade() - before, c.reshapes ? 1u : 0u);
    engine::Vector2 fresh = render::MeasureText(*texts[1], wrap);  // no one-line measure kept for it
    EXPECT_EQ(got.x, fresh.x);
    EXPECT_EQ(got.y, fresh.y);
  }
}

}  // namespace
