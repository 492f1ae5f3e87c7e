#pragma once
// Cube maps are ordinary textures laid out as six square faces, so bundles, development assets
// and materials carry them like any image: a horizontal strip (6N x N, faces +X, -X, +Y, -Y, +Z,
// -Z from the left) or a horizontal cross (4N x 3N: +Y above, then -X, +Z, +X, -Z, then -Y
// below). A drawing backend cuts the faces out when a cube property samples the texture.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

struct CubeFaces {
  int size = 0;                               // pixels a side
  std::array<std::vector<uint8_t>, 6> faces;  // RGBA8, rows top to bottom, in the order above
};

// The faces of a strip or cross texture; an empty string, else why it is not a cube map.
std::string CutCubeFaces(const Texture2D& texture, CubeFaces* out);

// A cube map made from six square faces of one size (in the order above), laid out as a strip.
class Cubemap : public Texture2D {
  ENGINE_OBJECT(Cubemap, Texture2D)

 public:
  // Throws BindError naming what is wrong with the faces.
  static std::shared_ptr<Cubemap> FromFaces(const std::vector<std::shared_ptr<Texture2D>>& faces);
  static void Reflect(ClassBuilder<Cubemap>& c);
};

}  // namespace engine
