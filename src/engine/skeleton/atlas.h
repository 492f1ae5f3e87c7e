#pragma once
// The text texture-atlas format that goes with the skeleton JSON export: pages (an image file,
// its size and whether its colours are premultiplied by alpha) and named regions on them.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/texture.h"

namespace engine::skel {

// A file that cannot be used: "<file>: <item>: <reason>".
class SkeletonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AtlasPage {
  std::string name;  // the image file, relative to the atlas
  int width = 0, height = 0;
  bool pma = false;
  std::shared_ptr<Texture2D> texture;  // set by whoever loads the page images
};

struct AtlasRegion {
  std::string name;
  int page = 0;
  int x = 0, y = 0, width = 0, height = 0;  // on the page, y down; unrotated size
  float offsetX = 0, offsetY = 0;           // trimmed whitespace, bottom-left
  int originalWidth = 0, originalHeight = 0;
  bool rotated = false;  // packed turned by 90 degrees
  int index = -1;
  float u = 0, v = 0, u2 = 0, v2 = 0;  // on the page, v = 0 at the top
};

class Atlas {
 public:
  // Throws SkeletonError naming `file` and the line for anything malformed or absurd.
  static std::shared_ptr<Atlas> Parse(std::string_view text, const std::string& file);
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  const AtlasRegion* Find(const std::string& name) const;
  std::vector<std::string> warnings;
};

inline constexpr int kMaxAtlasPageSide = 16384;

}  // namespace engine::skel
