/*
 * Hands out component memory from per-size free lists backed by large slabs, under one mutex. A
 * request up to 1024 bytes is rounded to a multiple of 16, served from that class's free list
 * first and otherwise cut from its current slab. Bigger requests, and sanitizer builds, go
 * straight to the heap.
 */
#include "engine/core/component_pool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELMORA_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELMORA_PLAIN_HEAP 1
#endif
#endif

namespace engine {
namespace {

#ifndef KELMORA_PLAIN_HEAP  // sanitizer builds use the plain heap, so that they see every block
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 1024;  // bigger components come from the heap
constexpr std::size_t kSlabBytes = 64 * 1024;

struct Pool {
  std::mutex mutex;
  std::vector<void*> free[kLargest / kGranule + 1];
  char* cursor[kLargest / kGranule + 1] = {};
  char* end[kLargest / kGranule + 1] = {};
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: components may outlive static destruction order
  return *pool;
}

// Rounds up to whole granules: 40 bytes gives (40 + 15) / 16 = 3, a 48-byte block, and 1024 gives
// 64, the last array index.
std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }
#endif

}  // namespace

void* AllocateComponent(std::size_t size) {
#ifdef KELMORA_PLAIN_HEAP
  return ::operator new(size);
#else
  if (size > kLargest) return ::operator new(size);
  const std::size_t c = ClassOf(size);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.free[c].empty()) {
    void* p = pool.free[c].back();
    pool.free[c].pop_back();
    return p;
  }
  const std::size_t block = c * kGranule;
  // A tail too short for one more block is left unused: 48-byte blocks fill 65520 of 65536 bytes.
  if (pool.cursor[c] + block > pool.end[c] || !pool.cursor[c]) {
    pool.cursor[c] = static_cast<char*>(::operator new(kSlabBytes));
    pool.end[c] = pool.cursor[c] + kSlabBytes;
  }
  void* p = pool.cursor[c];
  pool.cursor[c] += block;
  return p;
#endif
}

void FreeComponent(void* p, std::size_t size) {
  if (!p) return;
#ifdef KELMORA_PLAIN_HEAP
  ::operator delete(p);
#else
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // The size must fall in the class used at allocation, since it alone picks the list.
  pool.free[ClassOf(size)].push_back(p);
#endif
}

}  // namespace engine
