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

}  // namespace
