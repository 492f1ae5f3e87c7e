#pragma once
// Stencil references shared between draws that never cover the same pixels. Each card face
// writes its own reference and its sprites and texts test for it, which keeps 200 cards at three
// draw calls each. Groups of draws with one reference whose screen rectangles do not meet can
// use one value instead: each pixel still sees only values of the groups covering it, and those
// stay distinct, so every test passes or fails as before, and the cards' draws batch.
#include <cstdint>
#include <vector>

#include "render/batcher.h"

namespace render {

// `map[r]` is the value to use for reference r (0 stays 0). Only draws that replace the stencil
// with their reference over an always-comparison, or test it for equality, take part; when any
// draw uses the stencil in another way (masks, other comparisons or masks) nothing changes.
// Returns whether some reference changed. The stencil must have been cleared before the batches.
bool ShareStencilReferences(const std::vector<Batch>& batches, const std::vector<Vertex>& vertices,
                            uint8_t map[256]);

// Joins neighbouring batches that now differ only in their (equally mapped) stencil references.
void MergeSharedBatches(std::vector<Batch>& batches, const uint8_t map[256]);

}  // namespace render
