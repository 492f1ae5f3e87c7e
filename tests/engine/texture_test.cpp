#include "engine/assets/texture.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Texture, PngRoundTripKeepsPixelsAndRowOrder) {
  // 2x2: red, green on the top row; blue, half-transparent white below.
  std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  auto png = EncodePng(2, 2, px);
  auto tex = DecodeImage(png, "four.png");
  ASSERT_EQ(tex->width(), 2);
  ASSERT_EQ(tex->height(), 2);
  EXPECT_EQ(std::vector<uint8_t>(tex->pixels().begin(), tex->pixels().end()), px);
  auto sprite = Sprite::Create(tex, "four");
  EXPECT_EQ(sprite->rect, (Rect{0, 0, 2, 2}));
}

TEST(Texture, BadBytesAreRefusedNamingTheSource) {
  std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
  try {
    DecodeImage(junk, "broken.png");
    FAIL() << "decoded junk";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("broken.png"), std::string::npos);
  }
  EXPECT_THROW(DecodeImage({}, "empty.png"), std::runtime_error);
  auto png = EncodePng(2, 2, std::vector<uint8_t>(16, 7));
  png.resize(png.size() / 2);  // truncated
  EXPECT_THROW(DecodeImage(png, "half.png"), std::runtime_error);
}

// A 1x1 PNG whose header claims `w` x `h` (the decoder reads the size before any pixel).
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
  auto png = EncodePng(1, 1, std::vector<uint8_t>(4, 9));
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(w >> (24 - 8 * i));  // IHDR width, big-endian
    png[20 + i] = uint8_t(h >> (24 - 8 * i));
  }
  return png;
}

TEST(Texture, ImagesAreCappedBySideAndByPixelsBeforeDecoding) {
  struct Case {
    uint32_t w, h;
    const char* error;
  } cases[] = {
      {16384, 16384, "big.png: image of 16384x16384 pixels exceeds 16777216 pixels"},
      {4097, 4096, "exceeds 16777216 pixels"},
      {16385, 1, "exceeds 16384 a side"},
      {1, 16385, "exceeds 16384 a side"},
      // At both limits: the size passes, the claimed pixels are simply not there.
      {16384, 1024, "big.png: cannot decode image"},
  };
  for (const Case& c : cases) {
    try {
      DecodeImage(PngClaiming(c.w, c.h), "big.png");
      ADD_FAILURE() << c.w << "x" << c.h << " decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.w << "x" << c.h << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace engine
