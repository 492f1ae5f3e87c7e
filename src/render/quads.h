#pragma once
// Geometry of images and sprites in their own local space: simple, preserved-aspect, 9-sliced and
// filled (horizontal, vertical, radial 90/180/360). Triangles of a radial fill are quads with a
// repeated corner, so everything draws through the same quad batches.
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"

namespace render {

struct UvRect {
  float u0, v0, u1, v1;  // v0 at the rectangle's bottom edge
};

struct LocalQuad {
  engine::Vector2 p[4];  // bottom-left, top-left, top-right, bottom-right
  engine::Vector2 uv[4];
};

// The sprite's rectangle in its texture; `bottom_up` for textures GL drew (render textures).
UvRect SpriteUv(const engine::Sprite& sprite, bool bottom_up);

// One quad covering `r` with `uv` (flipped per axis when asked).
LocalQuad RectQuad(engine::Rect r, UvRect uv, bool flip_x = false, bool flip_y = false);

// Nine quads (eight without the centre); `border` is left, bottom, right, top in local units and
// shrinks evenly when the rectangle is smaller than the two borders of an axis.
void SlicedQuads(engine::Rect r, UvRect uv, const float border[4], const float uv_border[4], bool fill_center,
                 std::vector<LocalQuad>& out);

// The quads an Image draws into `r` (its RectTransform's rectangle).
void ImageQuads(const engine::Image& image, engine::Rect r, bool bottom_up, std::vector<LocalQuad>& out);

}  // namespace render
