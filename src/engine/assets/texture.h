#pragma once
// Textures and sprites: the image data the UI, the world renderers and the asset bundles share.
// Pixels live in memory as RGBA8, rows top to bottom; a drawing backend uploads them once and keys
// its GPU copy on the texture's identity and `revision()`.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace engine {

enum class TextureWrapMode { Repeat = 0, Clamp = 1 };
enum class FilterMode { Point = 0, Bilinear = 1 };

class Texture2D : public Object {
  ENGINE_OBJECT(Texture2D, Object)

 public:
  // How texels outside 0..1 and between texels are read; atlases and render textures clamp.
  TextureWrapMode wrapMode = TextureWrapMode::Clamp;
  FilterMode filterMode = FilterMode::Bilinear;

  Texture2D() = default;
  Texture2D(int width, int height);  // transparent black

  int width() const { return width_; }
  int height() const { return height_; }
  std::span<const uint8_t> pixels() const { return {pixels_.get(), pixel_bytes_}; }
  // Replaces the pixels (size must be width * height * 4) and bumps the revision.
  void SetPixels(int width, int height, std::vector<uint8_t> rgba);
  // The same for a block of width * height * 4 bytes, kept as it is (freed with the last owner).
  void AdoptPixels(int width, int height, std::shared_ptr<const uint8_t> rgba);
  uint64_t revision() const { return revision_; }

  static void Reflect(ClassBuilder<Texture2D>& c);

 protected:
  // A size without engine pixels (a render texture's pixels live on the GPU).
  void SetSize(int width, int height) {
    pixels_.reset();
    pixel_bytes_ = 0;
    width_ = width;
    height_ = height;
    ++revision_;
  }

 private:
  int width_ = 0, height_ = 0;
  std::shared_ptr<const uint8_t> pixels_;  // a vector's data or a decoder's block, never copied
  size_t pixel_bytes_ = 0;
  uint64_t revision_ = 0;
};

// A rectangle of a texture, in pixels with the origin at the texture's bottom-left corner, as
// sprite sheets are usually described. `border` (left, bottom, right, top, in pixels) is kept
// unscaled by sliced drawing; `pivot` is normalised within the rectangle.
class Sprite : public Object {
  ENGINE_OBJECT(Sprite, Object)

 public:
  std::shared_ptr<Texture2D> texture;
  Rect rect;
  Vector2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100.0f;
  float border[4] = {0, 0, 0, 0};

  // A sprite covering the whole texture.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, std::string name);

  static void Reflect(ClassBuilder<Sprite>& c);
};

// PNG or JPEG bytes into a texture. Throws std::runtime_error naming `what` (a file or asset name)
// and the decoder's reason for anything it cannot read. Images above kMaxImageSide pixels a side
// or kMaxImagePixels pixels in all are refused before any pixel is decoded; the decoder's RGBA
// block becomes the texture's pixels without a copy.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(4096) * 4096;  // 64 MiB of RGBA
std::shared_ptr<Texture2D> DecodeImage(std::span<const uint8_t> bytes, const std::string& what);

// RGBA8 pixels (rows top to bottom) as PNG bytes.
std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgba);

}  // namespace engine
