#include "host/bezier_utility.h"

#include <gtest/gtest.h>

namespace {

using engine::Vector3;
using Kelmora::BezierUtility;

void ExpectNear(Vector3 got, Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
}

TEST(BezierUtility, ZeroOffsetsStayOnTheSegmentAndEndAtEnd) {
  Vector3 begin{1, 2, 3}, end{11, -8, 5};
  auto points = BezierUtility::BezierBy(begin, {}, {}, end);
  ASSERT_EQ(points.size(), 100u);
  // With the middle points on the ends the curve eases in and out along the segment: it has
  // covered 3t^2 - 2t^3 of the way at t.
  for (int i = 1; i <= 100; ++i) {
    float t = 0.01f * i;
    ExpectNear(points[i - 1], begin + (end - begin) * (3 * t * t - 2 * t * t * t));
  }
  EXPECT_EQ(points.back(), end);
}

TEST(BezierUtility, OffsetsAreRelativeToTheEnds) {
  // Control points (0,0,0), (0,3,0), (3,3,0), (3,0,0): at t = 0.5 the curve is at (1.5, 2.25, 0).
  auto points = BezierUtility::BezierBy({0, 0, 0}, {0, 3, 0}, {0, 3, 0}, {3, 0, 0});
  ExpectNear(points[49], {1.5f, 2.25f, 0});
  // The start point is left out: the first point has already moved.
  ExpectNear(points[0], {0.000894f, 0.0891f, 0});
  EXPECT_EQ(points.back(), (Vector3{3, 0, 0}));
}

}  // namespace
