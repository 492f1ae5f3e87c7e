// An input field's selection across wrapped lines, drawn headless: one highlight a line.
#include "engine/ui/input_field.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

TEST_F(RenderTest, ASelectionOverWrappedLinesHighlightsEachLineOnItsOwn) {
  auto* canvas = MakeCanvas();
  auto* box = Element(canvas->gameObject(), "Field", {0, 0}, {220, 90});
  box->gameObject()->AddComponent<engine::Image>()->color = {0.12f, 0.12f, 0.16f, 1};
  auto* label = Element(box->gameObject(), "Text", {0, 0}, {0, 0});
  label->set_anchorMin({0, 0});
  label->set_anchorMax({1, 1});
  label->set_sizeDelta({-16, -12});
  auto* text = label->gameObject()->AddComponent<engine::Text>();
  text->fontSize = 20;
  auto* field = box->gameObject()->AddComponent<engine::InputField>();
  field->caretBlinkRate = 0;
  field->SetText("The quick brown fox jumps over the lazy dog");
  Draw(240, 110);  // lays the canvas out for the field's marks
  field->ActivateInputField();
  field->SetSelection(6, 42);  // "ick brown fox jumps over the lazy do"
  world->Step(*clock, 1.0 / 30);
  Draw(240, 110);
  // Rows holding the highlight's blue, grouped by where it starts and ends: one group a line.
  struct Band {
    int first, last;  // x of the row's first and last blue pixel
  };
  std::vector<Band> bands;
  for (int y = 0; y < height; ++y) {
    int first = -1, last = -1, blue = 0;
    for (int x = 0; x < width; ++x) {
      Pixel p = At(x, y);
      if (p.b > 150 && p.b > p.r + 40) {
        if (first < 0) first = x;
        last = x;
        ++blue;
      }
    }
    if (blue < 8) continue;
    // (Glyph edges under the highlight move a row's ends by a few pixels.)
    if (bands.empty() || std::abs(bands.back().first - first) > 4 || std::abs(bands.back().last - last) > 30)
      bands.push_back({first, last});
  }
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_GT(bands[0].first, 50);                 // from "ick" to the end of the first line
  EXPECT_LT(bands[1].first, 30);                 // the whole second line
  EXPECT_LT(bands[2].first, 30);                 // the third line's start
  EXPECT_LT(bands[2].last, bands[1].last - 60);  // up to "do" only
  ExpectMatchesReference("input_selection_lines");
}

}  // namespace
}  // namespace render_test
