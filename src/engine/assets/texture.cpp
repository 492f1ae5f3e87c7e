/*
 * Stores RGBA8 pixel blocks in textures, makes sprites that cover a whole texture, and converts
 * between image files and pixels through stb. Pixels supplied as a vector pass through SetPixels
 * into AdoptPixels, which replaces size, block and byte count together and bumps the revision.
 * DecodeImage vets the header before it decodes, then gives the decoder's block to AdoptPixels as
 * well. EncodePng works on a plain span and needs no texture.
 */
#include "engine/assets/texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <stdexcept>

namespace engine {

ENGINE_DEFINE_TYPE(Texture2D, "engine.Texture2D")
ENGINE_DEFINE_TYPE(Sprite, "engine.Sprite")

Texture2D::Texture2D(int width, int height) {
  SetPixels(width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0));
}

namespace {
// Zero sides pass, so an empty texture with no bytes is valid. The sign tests come first, so the
// size_t product is only reached with non-negative sides; at the limit it is 16384 * 16384 * 4, or
// 1 GiB.
void CheckTextureSize(int width, int height, size_t bytes) {
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide ||
      bytes != size_t(width) * size_t(height) * 4) {
    throw std::invalid_argument("texture pixels do not match " + std::to_string(width) + "x" +
                                std::to_string(height));
  }
}
}  // namespace

void Texture2D::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
  CheckTextureSize(width, height, rgba.size());
  // The vector moves into the owner; its data is aliased, not copied.
  auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
  // The aliasing constructor shares the owner's reference count but points at its first byte, so
  // the vector lives until the last holder of the pixels lets go.
  AdoptPixels(width, height, std::shared_ptr<const uint8_t>(owner, owner->data()));
}

void Texture2D::AdoptPixels(int width, int height, std::shared_ptr<const uint8_t> rgba) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  // The byte count comes from the formula the check uses, so only the side limits can fail here.
  // The pointer carries no length: the caller must supply a block of that many bytes.
  CheckTextureSize(width, height, bytes);
  // Members change only after the check, so a rejected size leaves the old image and revision in
  // place.
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
  pixel_bytes_ = bytes;
  ++revision_;
}

void Texture2D::Reflect(ClassBuilder<Texture2D>& c) {
  c.Property("width", &Texture2D::width);
  c.Property("height", &Texture2D::height);
  c.Field("wrapMode", &Texture2D::wrapMode);
  c.Field("filterMode", &Texture2D::filterMode);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, std::string name) {
  auto s = std::make_shared<Sprite>();
  // The size must be read before the next line moves the pointer away. The texture must not be
  // null; a 256x128 one gives a rect of 0, 0, 256, 128.
  s->rect = {0, 0, float(texture->width()), float(texture->height())};
  s->texture = std::move(texture);
  s->set_name(std::move(name));
  return s;
}

void Sprite::Reflect(ClassBuilder<Sprite>& c) {
  c.ReadOnlyField("texture", &Sprite::texture);
  c.Field("pixelsPerUnit", &Sprite::pixelsPerUnit);
  c.Field("pivot", &Sprite::pivot);
}

std::shared_ptr<Texture2D> DecodeImage(std::span<const uint8_t> bytes, const std::string& what) {
  // The decoder takes its length as an int, so larger inputs are refused before the casts below.
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) throw std::runtime_error(what + ": not an image");
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n)) {
    throw std::runtime_error(what + ": cannot read image: " + stbi_failure_reason());
  }
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    throw std::runtime_error(what + ": image of " + size + " pixels exceeds " +
                             std::to_string(kMaxImageSide) + " a side");
  }
  // The side limit alone would let 16384x16384 through, 16 times this total. An image of
  // 16384x1024 is exactly 16777216 pixels and still passes.
  if (int64_t(w) * h > kMaxImagePixels) {
    throw std::runtime_error(what + ": image of " + size + " pixels exceeds " +
                             std::to_string(kMaxImagePixels) + " pixels");
  }
  int dw = 0, dh = 0;
  // The final 4 asks for RGBA whatever the file holds, while n receives the file's own channel
  // count. The deleter returns the block to stb when the last owner goes.
  std::shared_ptr<const uint8_t> data(stbi_load_from_memory(bytes.data(), int(bytes.size()), &dw, &dh, &n, 4),
                                      [](const uint8_t* p) { stbi_image_free(const_cast<uint8_t*>(p)); });
  if (!data) throw std::runtime_error(what + ": cannot decode image: " + stbi_failure_reason());
  // The limits were tested on w and h, and AdoptPixels derives the byte count from them, so the
  // decoded block must have just that size.
  if (dw != w || dh != h) throw std::runtime_error(what + ": image size changed while decoding");
  auto tex = std::make_shared<Texture2D>();
  tex->AdoptPixels(w, h, std::move(data));
  tex->set_name(what);
  return tex;
}

std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgba) {
  if (rgba.size() != size_t(width) * size_t(height) * 4)
    throw std::invalid_argument("EncodePng: size mismatch");
  std::vector<uint8_t> out;
  // A lambda without captures converts to the plain function pointer stb expects, so the output
  // vector travels through ctx. Each call appends its piece.
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  // The last argument is the row stride: rows are packed with no padding, 4 bytes per pixel.
  if (!stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4)) {
    throw std::runtime_error("EncodePng: cannot encode");
  }
  return out;
}

}  // namespace engine
