#pragma once
// Components are allocated from size-class slabs so that the components the frame loop walks sit
// next to each other in memory instead of scattered between scene objects, strings and tables.
// Sanitizer builds use the plain heap so every component keeps its own guarded allocation.
#include <cstddef>

namespace engine {

void* AllocateComponent(std::size_t size);
void FreeComponent(void* p, std::size_t size);

}  // namespace engine
