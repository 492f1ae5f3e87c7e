/*
 * Turns a UI image and its rectangle into textured quads, appended to the caller's list.
 * ImageQuads is the entry point: it gets the sprite's texture coordinates from SpriteUv, then
 * picks sliced, filled, tiled, aspect-fitted or plain output, and an image type that cannot be
 * applied falls through to the later choices. y points up, and v0 belongs to the bottom edge even
 * when v runs downwards. Partial shapes take their coordinates from the position within the full
 * rectangle, so the picture is cropped and not squeezed.
 */
#include "render/quads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace render {
namespace {

using engine::Rect;
using engine::Vector2;

// Linear from the rectangle's bottom-left (u0, v0) to its top-right (u1, v1). An axis of zero size
// gives u0 or v0 instead of dividing by zero.
Vector2 UvAt(Rect r, UvRect uv, Vector2 p) {
  float tx = r.width != 0 ? (p.x - r.x) / r.width : 0;
  float ty = r.height != 0 ? (p.y - r.y) / r.height : 0;
  return {uv.u0 + (uv.u1 - uv.u0) * tx, uv.v0 + (uv.v1 - uv.v0) * ty};
}

// The third corner is repeated, so a triangle travels as a quad whose second half has no area.
LocalQuad Triangle(Rect r, UvRect uv, Vector2 a, Vector2 b, Vector2 c) {
  LocalQuad q{{a, b, c, c}, {}};
  for (int i = 0; i < 4; ++i) q.uv[i] = UvAt(r, uv, q.p[i]);
  return q;
}

// Where the ray from `c` at angle `a` (radians) leaves the rectangle.
Vector2 RayExit(Rect r, Vector2 c, float a) {
  float dx = std::cos(a), dy = std::sin(a);
  // The nearest side in the ray's direction wins. Near-zero components are ignored: at 90 degrees
  // the cosine comes out as about -4e-8, and from a corner on the left edge that would give t = 0
  // and collapse the ray onto its start.
  float t = 1e30f;
  if (dx > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / dx);
  if (dx < -1e-6f) t = std::min(t, (r.x - c.x) / dx);
  if (dy > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / dy);
  if (dy < -1e-6f) t = std::min(t, (r.y - c.y) / dy);
  if (t > 1e29f) t = 0;
  return {c.x + dx * t, c.y + dy * t};
}

// The part of `r` swept from angle `start` through `sweep` (radians, negative = clockwise) around
// `c`, as a fan of triangles: the ray exits at both ends and every corner in between.
void RadialFan(Rect r, UvRect uv, Vector2 c, float start, float sweep, std::vector<LocalQuad>& out) {
  if (std::abs(sweep) < 1e-6f) return;
  const Vector2 corners[4] = {
      {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
  struct Stop {
    float t;
    Vector2 p;
  };
  std::vector<Stop> stops{{0, RayExit(r, c, start)}, {1, RayExit(r, c, start + sweep)}};
  const float two_pi = 2 * std::numbers::pi_v<float>;
  for (const Vector2& k : corners) {
    float dx = k.x - c.x, dy = k.y - c.y;
    if (std::abs(dx) < 1e-6f && std::abs(dy) < 1e-6f) continue;
    // Angle from the start to this corner in the sweep's direction, wrapped to 0..2 pi. For a
    // square swept from 90 degrees through -180, the top-right corner (45) gives 45 / 180 = 0.25
    // and the bottom-right (-45) gives 0.75. The bottom-left gives 1.25 and is left out, so four
    // stops make three triangles.
    float rel = std::atan2(dy, dx) - start;
    if (sweep < 0) rel = -rel;
    rel = std::fmod(rel, two_pi);
    if (rel < 0) rel += two_pi;
    float t = rel / std::abs(sweep);
    if (t > 0 && t < 1) stops.push_back({t, k});
  }
  std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.t < b.t; });
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    // Clockwise fans are emitted in the same winding as counter-clockwise ones.
    if (sweep < 0)
      out.push_back(Triangle(r, uv, c, stops[i + 1].p, stops[i].p));
    else
      out.push_back(Triangle(r, uv, c, stops[i].p, stops[i + 1].p));
  }
}

void FilledQuads(const engine::Image& img, Rect r, UvRect uv, std::vector<LocalQuad>& out) {
  float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
  if (amount <= 0) return;
  const float pi = std::numbers::pi_v<float>;
  const float deg = pi / 180;
  switch (img.fillMethod) {
    case engine::FillMethod::Horizontal:
    case engine::FillMethod::Vertical: {
      // The kept part of one axis, from the origin side (0 = left / bottom, 1 = right / top).
      bool horizontal = img.fillMethod == engine::FillMethod::Horizontal;
      Rect part = r;
      float& size = horizontal ? part.width : part.height;
      float& start = horizontal ? part.x : part.y;
      float full = size;
      // `size` and `start` refer into `part`, so this edits the quad's rectangle. Width 200 with
      // amount 0.25 from the right keeps 50 and moves x by 150; the coordinates taken against `r`
      // then start at 0.75 of the sprite.
      size = full * amount;
      if (img.fillOrigin == 1) start += full - size;
      LocalQuad q = RectQuad(part, uv);
      for (int i = 0; i < 4; ++i) q.uv[i] = UvAt(r, uv, q.p[i]);
      out.push_back(q);
      return;
    }
    case engine::FillMethod::Radial90: {
      // Origins: corners bottom-left, top-left, top-right, bottom-right; the fan opens inwards.
      const Vector2 at[4] = {
          {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
      const float inward[4] = {45, -45, -135, 135};
      int o = std::clamp(img.fillOrigin, 0, 3);
      // `inward` is the diagonal into the rectangle, and the sweep starts 45 degrees to one side
      // of it. Bottom-left clockwise starts at 45 + 45 = 90, straight up, and a full amount ends
      // at 0, along the bottom edge.
      float start = (img.fillClockwise ? inward[o] + 45 : inward[o] - 45) * deg;
      RadialFan(r, uv, at[o], start, (img.fillClockwise ? -90 : 90) * amount * deg, out);
      return;
    }
    case engine::FillMethod::Radial180: {
      // Origins: edges bottom, left, top, right; the centre is that edge's middle.
      const Vector2 at[4] = {{r.x + r.width / 2, r.y},
                             {r.x, r.y + r.height / 2},
                             {r.x + r.width / 2, r.y + r.height},
                             {r.x + r.width, r.y + r.height / 2}};
      const float inward[4] = {90, 0, -90, 180};
      int o = std::clamp(img.fillOrigin, 0, 3);
      // Same scheme with a half turn: from the bottom edge, clockwise starts at 90 + 90 = 180
      // (left) and passes through up to 0 (right).
      float start = (img.fillClockwise ? inward[o] + 90 : inward[o] - 90) * deg;
      RadialFan(r, uv, at[o], start, (img.fillClockwise ? -180 : 180) * amount * deg, out);
      return;
    }
    case engine::FillMethod::Radial360: {
      // Origins: bottom, right, top, left of the centre.
      const float dir[4] = {-90, 0, 90, 180};
      int o = std::clamp(img.fillOrigin, 0, 3);
      Vector2 c{r.x + r.width / 2, r.y + r.height / 2};
      RadialFan(r, uv, c, dir[o] * deg, (img.fillClockwise ? -360 : 360) * amount * deg, out);
      return;
    }
  }
}

}  // namespace

UvRect SpriteUv(const engine::Sprite& s, bool bottom_up) {
  if (!s.texture || s.texture->width() <= 0 || s.texture->height() <= 0) return {0, 0, 1, 1};
  float w = static_cast<float>(s.texture->width()), h = static_cast<float>(s.texture->height());
  float u0 = s.rect.x / w, u1 = (s.rect.x + s.rect.width) / w;
  // In a texture 100 high, a sprite at y 20 with height 30 has b = 0.2 and t = 0.5. Uploaded
  // textures then get v0 = 0.8 and v1 = 0.5, so v falls from bottom to top.
  float b = s.rect.y / h, t = (s.rect.y + s.rect.height) / h;
  // Uploaded textures keep the image's top row first (v = 0 at the top); GL-drawn ones do not.
  return bottom_up ? UvRect{u0, b, u1, t} : UvRect{u0, 1 - b, u1, 1 - t};
}

// Corners run bottom-left, top-left, top-right, bottom-right. Flipping swaps only the texture
// coordinates; the positions and winding stay.
LocalQuad RectQuad(Rect r, UvRect uv, bool flip_x, bool flip_y) {
  float u0 = flip_x ? uv.u1 : uv.u0, u1 = flip_x ? uv.u0 : uv.u1;
  float v0 = flip_y ? uv.v1 : uv.v0, v1 = flip_y ? uv.v0 : uv.v1;
  return {{{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}},
          {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
}

void SlicedQuads(Rect r, UvRect uv, const float border[4], const float uv_border[4], bool fill_center,
                 std::vector<LocalQuad>& out) {
  float l = border[0], b = border[1], rt = border[2], t = border[3];
  // Borders that do not fit shrink together and keep their ratio: 20 and 40 in a width of 30
  // become 10 and 20, leaving nothing for the middle column. The texture borders are not shrunk,
  // so the whole border art is squeezed in.
  if (l + rt > r.width && l + rt > 0) {
    float k = r.width / (l + rt);
    l *= k, rt *= k;
  }
  if (b + t > r.height && b + t > 0) {
    float k = r.height / (b + t);
    b *= k, t *= k;
  }
  const float xs[4] = {r.x, r.x + l, r.x + r.width - rt, r.x + r.width};
  const float ys[4] = {r.y, r.y + b, r.y + r.height - t, r.y + r.height};
  const float us[4] = {uv.u0, uv.u0 + uv_border[0], uv.u1 - uv_border[2], uv.u1};
  const float vs[4] = {uv.v0, uv.v0 + uv_border[1], uv.v1 - uv_border[3], uv.v1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1 && !fill_center) continue;
      // Skips columns and rows without area, such as a side whose border is 0.
      if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
      out.push_back(RectQuad({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
                             {us[i], vs[j], us[i + 1], vs[j + 1]}));
    }
}

void ImageQuads(const engine::Image& img, Rect r, bool bottom_up, std::vector<LocalQuad>& out) {
  if (!img.sprite) {
    out.push_back(RectQuad(r, {0, 0, 1, 1}));
    return;
  }
  const engine::Sprite& s = *img.sprite;
  UvRect uv = SpriteUv(s, bottom_up);
  bool has_border = s.border[0] > 0 || s.border[1] > 0 || s.border[2] > 0 || s.border[3] > 0;
  if (img.type == engine::ImageType::Sliced && has_border) {
    float tw = s.texture ? static_cast<float>(s.texture->width()) : 1;
    float th = s.texture ? static_cast<float>(s.texture->height()) : 1;
    // Border steps must follow the direction of v. With v from 0.8 down to 0.5 and borders of 0.1,
    // the signed steps give 0.8, 0.7, 0.6, 0.5.
    float dv = uv.v1 > uv.v0 ? 1 : -1;
    const float uvb[4] = {s.border[0] / tw, dv * s.border[1] / th, s.border[2] / tw, dv * s.border[3] / th};
    const float ppu = img.pixelsPerUnit();
    // Texture borders are fractions of the texture, while these are lengths in the rectangle's
    // units, hence the second division.
    const float units[4] = {s.border[0] / ppu, s.border[1] / ppu, s.border[2] / ppu, s.border[3] / ppu};
    SlicedQuads(r, uv, units, uvb, img.fillCenter, out);
    return;
  }
  if (img.type == engine::ImageType::Filled) {
    FilledQuads(img, r, uv, out);
    return;
  }
  if (img.type == engine::ImageType::Tiled && s.rect.width > 0 && s.rect.height > 0) {
    // Copies at the sprite's own size from the bottom-left; the last row and column are cut.
    const int limit = 16384;  // quads: a tiny sprite in a huge rectangle must not flood the frame
    const float tile_w = s.rect.width / img.pixelsPerUnit(), tile_h = s.rect.height / img.pixelsPerUnit();
    int cols = static_cast<int>(std::ceil(r.width / tile_w)),
        rows = static_cast<int>(std::ceil(r.height / tile_h));
    // The product is taken in 64 bits because two large counts could overflow an int. Above the
    // limit, the image is drawn as a single quad by the code below.
    if (cols > 0 && rows > 0 && static_cast<int64_t>(cols) * rows <= limit) {
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
          float x0 = r.x + i * tile_w, y0 = r.y + j * tile_h;
          // A width of 250 with tiles of 100 gives 3 columns; the last is 50 wide and shows the
          // left half of the sprite.
          float w = std::min(tile_w, r.x + r.width - x0), h = std::min(tile_h, r.y + r.height - y0);
          UvRect part{uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * w / tile_w,
                      uv.v0 + (uv.v1 - uv.v0) * h / tile_h};
          out.push_back(RectQuad({x0, y0, w, h}, part));
        }
      return;
    }
  }
  if (img.preserveAspect && s.rect.width > 0 && s.rect.height > 0 && r.width > 0 && r.height > 0) {
    float sprite_aspect = s.rect.width / s.rect.height, rect_aspect = r.width / r.height;
    Rect fit = r;
    // The tighter axis fills the rectangle and the other is centred: a 200x100 sprite in a 100x100
    // rectangle becomes 100x50, moved up by 25.
    if (sprite_aspect > rect_aspect) {
      fit.height = r.width / sprite_aspect;
      fit.y = r.y + (r.height - fit.height) * 0.5f;
    } else {
      fit.width = r.height * sprite_aspect;
      fit.x = r.x + (r.width - fit.width) * 0.5f;
    }
    out.push_back(RectQuad(fit, uv));
    return;
  }
  out.push_back(RectQuad(r, uv));
}

}  // namespace render
