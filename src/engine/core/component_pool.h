#pragma once
// Components, scene objects and their liveness slots are allocated from size-class slabs so that
// what the frame loop and a teardown walk sits together in memory instead of scattered between
// strings and tables, and goes back without the heap's bookkeeping.
// Sanitizer builds use the plain heap so every component keeps its own guarded allocation.
#include <cstddef>

namespace engine {

void* AllocateComponent(std::size_t size);
void FreeComponent(void* p, std::size_t size);

}  // namespace engine
