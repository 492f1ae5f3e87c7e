/*
 * Builds updatable objects whose size is chosen at run time from payloads fixed at compile time.
 */
#include "support/virtual_objects.h"

#include <benchmark/benchmark.h>

namespace benchsupport {

namespace {

template <size_t Pad>
struct Padded : Updatable {
  char payload[Pad] = {};
  void Update() override { benchmark::ClobberMemory(); }
};

// Halves Pad while the half still suffices: with 8-byte pointers, size 64 stops at Pad 64 (72
// bytes), since Pad 32 gives 40.
template <size_t Pad>
std::unique_ptr<Updatable> MakeUpTo(size_t size) {
  if constexpr (Pad > 1)
    if (sizeof(Padded<Pad / 2>) >= size) return MakeUpTo<Pad / 2>(size);
  return std::make_unique<Padded<Pad>>();
}

}  // namespace

std::unique_ptr<Updatable> MakeUpdatable(size_t size) { return MakeUpTo<1024>(size); }

}  // namespace benchsupport
