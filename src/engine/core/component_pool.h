#pragma once
// Components (and frame tasks' records and coroutine frames) are allocated from size-class slabs so
// that what the frame loop walks sits next to each other in memory instead of scattered between
// scene objects, strings and tables.
// Sanitizer builds use the plain heap so every component keeps its own guarded allocation.
#include <cstddef>

namespace engine {

void* AllocateComponent(std::size_t size);
void FreeComponent(void* p, std::size_t size);

}  // namespace engine
