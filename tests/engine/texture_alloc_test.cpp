// The decoded pixels become the texture's without a copy: while an image decodes, no allocation
// through operator new is as large as its pixels (the decoder's own block comes from malloc).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/assets/texture.h"

namespace {
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
}  // namespace

// GCC sees new-expressions of the other sources inlined against these and takes the malloc and
// free pair for a mismatch; they are this file's replacements of the global pair. Every unaligned
// form is replaced, so none of them meets a sanitizer's own allocator on the other side.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
void* Watched(size_t size) noexcept {
  if (g_watching.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
    g_largest.store(size, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* WatchedOrThrow(size_t size) {
  if (void* p = Watched(size)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(size_t size) { return WatchedOrThrow(size); }
void* operator new[](size_t size) { return WatchedOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Watched(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Watched(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace engine {
namespace {

TEST(TextureMemory, DecodedPixelsAreNotCopied) {
  const int side = 256;
  std::vector<uint8_t> px(size_t(side) * side * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  const auto png = EncodePng(side, side, px);
  g_largest = 0;
  g_watching = true;
  auto tex = DecodeImage(png, "copy.png");
  g_watching = false;
  ASSERT_EQ(tex->pixels().size(), px.size());
  EXPECT_TRUE(std::equal(px.begin(), px.end(), tex->pixels().begin()));
  EXPECT_LT(g_largest.load(), px.size() / 4) << "a buffer the size of the pixels was allocated";
}

}  // namespace
}  // namespace engine
