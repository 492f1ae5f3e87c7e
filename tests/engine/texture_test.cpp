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
  EXPECT_EQ(tex->pixels(), px);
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

}  // namespace
}  // namespace engine
