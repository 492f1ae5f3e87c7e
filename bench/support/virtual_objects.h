#pragma once
// Objects with one virtual per-frame hook, defined in their own translation unit so that a loop
// over them keeps real virtual calls: the benchmark cannot see the override and devirtualise it.
#include <cstddef>
#include <memory>

namespace benchsupport {

struct Updatable {
  virtual ~Updatable() = default;
  virtual void Update() = 0;
};

// An object of `size` bytes in all (at least a vtable pointer and a byte of payload).
std::unique_ptr<Updatable> MakeUpdatable(size_t size);

}  // namespace benchsupport
