/*
 * Draws one red image on a canvas and checks a pixel inside it, one outside and the draw call
 * count.
 */
#include "render/render_fixture.h"

namespace render_test {
namespace {

TEST_F(RenderTest, AnImageCoversItsRectangle) {
  auto* canvas = MakeCanvas();
  ImageAt(canvas->gameObject(), "Red", {0, 0}, {20, 10}, {1, 0, 0, 1});
  Draw(64, 32);
  EXPECT_EQ(At(32, 16).r, 255);
  EXPECT_EQ(At(32, 16).g, 0);
  EXPECT_EQ(At(2, 2).r, 0);
  EXPECT_EQ(renderer->stats().draw_calls, 1);
}

}  // namespace
}  // namespace render_test
