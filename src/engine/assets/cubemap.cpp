/*
 * Converts between one flat RGBA8 image and six square faces. CutCubeFaces picks a cell table from
 * the image's proportions and copies each face out row by row. FromFaces goes the other way and
 * packs six equal textures into a 6:1 strip, a shape CutCubeFaces accepts again.
 */
#include "engine/assets/cubemap.h"

#include <cstring>

namespace engine {

ENGINE_DEFINE_TYPE(Cubemap, "engine.Cubemap")

namespace {

// Where each face sits, in face-sized cells (column, row).
constexpr int kStripCells[6][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
// Row f belongs to face f in the order +X, -X, +Y, -Y, +Z, -Z, so +Y at {1, 0} is the second cell
// of the top row.
constexpr int kCrossCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};

}  // namespace

std::string CutCubeFaces(const Texture2D& t, CubeFaces* out) {
  int w = t.width(), h = t.height();
  const int(*cells)[2] = nullptr;
  int n = 0;
  if (h > 0 && w == 6 * h) {
    cells = kStripCells, n = h;
  } else if (w > 0 && w % 4 == 0 && 3 * w == 4 * h) {
    // A 1024x768 image passes, since 3 * 1024 == 4 * 768, and gives faces of 256 pixels.
    cells = kCrossCells, n = w / 4;
  } else {
    return std::to_string(w) + "x" + std::to_string(h) +
           " is neither a strip of six square faces (6:1) nor a cross (4:3)";
  }
  // The row copies below rely on exactly this many bytes being there.
  if (t.pixels().size() != size_t(w) * h * 4) return "its pixels are not in memory";
  const uint8_t* px = t.pixels().data();
  out->size = n;
  for (int f = 0; f < 6; ++f) {
    std::vector<uint8_t>& face = out->faces[f];
    face.resize(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
      std::memcpy(&face[size_t(y) * n * 4],
                  px + (size_t(cells[f][1] * n + y) * w + size_t(cells[f][0]) * n) * 4, size_t(n) * 4);
  }
  return "";
}

std::shared_ptr<Cubemap> Cubemap::FromFaces(const std::vector<std::shared_ptr<Texture2D>>& faces) {
  if (faces.size() != 6)
    throw BindError("Cubemap.FromFaces needs six faces, got " + std::to_string(faces.size()));
  // A null first face gives n = 0, and the loop then throws for face 1.
  int n = faces[0] ? faces[0]->width() : 0;
  for (size_t f = 0; f < 6; ++f) {
    const Texture2D* t = faces[f].get();
    if (!t || t->width() != n || t->height() != n || n < 1 || t->pixels().size() != size_t(n) * n * 4)
      throw BindError("Cubemap.FromFaces: face " + std::to_string(f + 1) +
                      " is not a square of the first face's size with its pixels in memory");
  }
  std::vector<uint8_t> strip(size_t(6) * n * n * 4);
  for (int f = 0; f < 6; ++f)
    for (int y = 0; y < n; ++y)
      std::memcpy(&strip[(size_t(y) * 6 * n + size_t(f) * n) * 4],
                  faces[f]->pixels().data() + size_t(y) * n * 4, size_t(n) * 4);
  auto cube = std::make_shared<Cubemap>();
  cube->SetPixels(6 * n, n, std::move(strip));
  return cube;
}

void Cubemap::Reflect(ClassBuilder<Cubemap>& c) { c.StaticMethodFn("FromFaces", &Cubemap::FromFaces); }

}  // namespace engine
