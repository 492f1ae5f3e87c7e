// The input method's rectangle handed to SDL: engine screen pixels from the bottom-left become
// window points from the top-left.
#include <gtest/gtest.h>

#include "render/window.h"

namespace {

struct RectCase {
  engine::Rect pixels;
  int drawable_h;
  float scale;  // pixels a point
  render::WindowRect expected;
};

class WindowRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(WindowRectTest, ScreenPixelsBecomeWindowPointsFromTheTop) {
  const RectCase& c = GetParam();
  EXPECT_EQ(render::ToWindowRect(c.pixels, c.drawable_h, c.scale, c.scale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRectTest,
    ::testing::Values(RectCase{{80, 40, 2, 20}, 100, 1, {80, 40, 2, 20}},   // flipped: top at 100 - 60
                      RectCase{{0, 0, 10, 10}, 750, 1, {0, 740, 10, 10}},   // the bottom-left corner
                      RectCase{{160, 80, 4, 40}, 200, 2, {80, 40, 2, 20}},  // a high-DPI window
                      RectCase{{10.4f, 20.6f, 1.2f, 15}, 100, 1, {10, 64, 2, 16}},  // covers partial pixels
                      RectCase{{5, 5, 0, 0}, 50, 1, {5, 45, 1, 1}}));               // never empty

}  // namespace
