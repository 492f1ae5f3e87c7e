// The input field's caret, selection and pointer placement through a character layout.
#include <gtest/gtest.h>

#include "engine/ui/input_field.h"
#include "ui/grid_text_layout.h"
#include "ui/ui_fixture.h"

namespace {

class InputMarksTest : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    go = Element("field", {}, {100, 20});  // spans x 50..150, y 40..60 on the screen
    auto* label = world.CreateGameObject("Text", go->transform());
    auto* rt = label->AddComponent<engine::RectTransform>();
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_sizeDelta({0, 0});
    text = label->AddComponent<engine::Text>();
    field = go->AddComponent<engine::InputField>();
    field->caretBlinkRate = 0;
    field->SetText("abcdef");
  }
  engine::Image* Mark(const char* name) {
    auto* t = text->transform()->Find(name);
    return t ? t->gameObject()->GetComponent<engine::Image>() : nullptr;
  }
  // The shown highlight rectangles, in screen pixels.
  std::vector<engine::Rect> SelectionBoxes() {
    std::vector<engine::Rect> out;
    for (engine::Transform* c : text->transform()->children()) {
      if (c->gameObject()->name() != "Selection" || !c->gameObject()->activeSelf()) continue;
      engine::Vector3 k[4];
      c->gameObject()->GetComponent<engine::RectTransform>()->GetWorldCorners(k);
      out.push_back({k[0].x, k[0].y, k[2].x - k[0].x, k[2].y - k[0].y});
    }
    return out;
  }
  uitest::ScopedGridLayout grid;
  engine::GameObject* go = nullptr;
  engine::Text* text = nullptr;
  engine::InputField* field = nullptr;
};

TEST_F(InputMarksTest, APressPutsTheCaretBetweenCharactersAndTheCaretIsDrawnThere) {
  Click({50 + 32, 50});  // inside "d" (cells of 10 from x 50), left half
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(field->caretPosition(), 3);
  Frames();
  engine::Image* caret = Mark("Caret");
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(caret->gameObject()->activeInHierarchy());
  EXPECT_GT(caret->color.a, 0);
  engine::Vector3 corners[4];
  caret->rectTransform()->GetWorldCorners(corners);
  EXPECT_NEAR(corners[0].x, 80, 0.5f);  // the right edge of "c"
  EXPECT_NEAR(corners[2].y - corners[0].y, 20, 0.5f);
  engine::Input::FeedText("X");
  Frames(2);
  EXPECT_EQ(field->text, "abcXdef");
  caret->rectTransform()->GetWorldCorners(corners);
  EXPECT_NEAR(corners[0].x, 90, 0.5f);
}

TEST_F(InputMarksTest, DraggingSelectsAndTheHighlightCoversTheSelection) {
  Click({50 + 12, 50});  // the left half of "b": before it
  EXPECT_EQ(field->caretPosition(), 1);
  engine::Input::FeedMouseButton(0, true, {50 + 12, 50});
  Frames();
  for (float x : {70.0f, 80.0f, 86.0f, 92.0f}) {
    engine::Input::FeedMouseMove({x, 50});
    Frames();
  }
  engine::Input::FeedMouseButton(0, false, {92, 50});  // the left half of "e"
  Frames();
  EXPECT_EQ(field->SelectedText(), "bcd");
  engine::Image* sel = Mark("Selection");
  ASSERT_NE(sel, nullptr);
  engine::Vector3 corners[4];
  sel->rectTransform()->GetWorldCorners(corners);
  EXPECT_NEAR(corners[0].x, 60, 0.5f);
  EXPECT_NEAR(corners[2].x, 90, 0.5f);
  EXPECT_GT(sel->color.a, 0);
  EXPECT_FLOAT_EQ(Mark("Caret")->color.a, 0);  // no caret bar over a selection
  // Ending the edit hides both.
  engine::Input::PressKey(engine::KeyCode::Return);
  Frames();
  EXPECT_FALSE(Mark("Caret")->gameObject()->activeSelf());
  EXPECT_FALSE(sel->gameObject()->activeSelf());
}

// A selection over wrapped lines draws one rectangle a line, each from its first to its last
// selected character; shrinking it hides the rectangles it no longer needs.
TEST_F(InputMarksTest, ASelectionOverWrappedLinesHasOneRectangleALine) {
  go->GetComponent<engine::RectTransform>()->set_sizeDelta({60, 60});  // x 70..130, y 20..80
  field->SetText("abcdefghijklmno");                                   // abcdef / ghijkl / mno
  field->ActivateInputField();
  struct Case {
    int anchor, focus;
    std::vector<engine::Rect> boxes;
  };
  const Case cases[] = {
      {2, 14, {{90, 60, 40, 20}, {70, 40, 60, 20}, {70, 20, 20, 20}}},  // c-f, g-l, m-n
      {14, 2, {{90, 60, 40, 20}, {70, 40, 60, 20}, {70, 20, 20, 20}}},  // the same backwards
      {7, 11, {{80, 40, 40, 20}}},                                      // h-k on one line
      {5, 7, {{120, 60, 10, 20}, {70, 40, 10, 20}}},                    // f | g across the wrap
      {4, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor << ".." << c.focus);
    field->SetSelection(c.anchor, c.focus);
    Frames();
    auto boxes = SelectionBoxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NEAR(boxes[i].x, c.boxes[i].x, 0.5f);
      EXPECT_NEAR(boxes[i].y, c.boxes[i].y, 0.5f);
      EXPECT_NEAR(boxes[i].width, c.boxes[i].width, 0.5f);
      EXPECT_NEAR(boxes[i].height, c.boxes[i].height, 0.5f);
    }
  }
}

// The input method's candidate window follows the caret: the window layer is told the caret's
// rectangle in screen pixels as it moves, and nothing once editing ends.
TEST_F(InputMarksTest, TheCaretsScreenRectangleGoesToTheInputMethodAsItMoves) {
  EXPECT_FALSE(engine::Input::textInputRect().has_value());
  Click({50 + 32, 50});  // before "d"
  Frames();
  struct Step {
    const char* typed;  // nullptr: the left arrow
    float x;            // the caret's left edge afterwards
  };
  const Step steps[] = {{nullptr, 70}, {"XY", 90}, {nullptr, 80}};
  auto expect_at = [&](float x) {
    const auto& r = engine::Input::textInputRect();
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->x, x, 0.5f);
    EXPECT_NEAR(r->y, 40, 0.5f);
    EXPECT_NEAR(r->width, 2, 0.5f);  // the caret bar's width
    EXPECT_NEAR(r->height, 20, 0.5f);
  };
  expect_at(80);
  for (const Step& s : steps) {
    if (s.typed)
      engine::Input::FeedText(s.typed);
    else
      engine::Input::PressKey(engine::KeyCode::LeftArrow);
    Frames();
    SCOPED_TRACE(s.typed ? s.typed : "left");
    expect_at(s.x);
  }
  // The composition shows at the caret and the window goes after it.
  engine::Input::FeedComposition("zz");
  Frames();
  expect_at(100);
  engine::Input::FeedComposition("");
  engine::Input::PressKey(engine::KeyCode::Return);
  Frames();
  EXPECT_FALSE(engine::Input::textInputRect().has_value());
}

}  // namespace
