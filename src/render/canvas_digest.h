#pragma once
// A digest of what drawing a canvas reads that host code may change without counting a scene
// change: graphics' colours, sprites, textures (identity, size and pixel revision), materials
// (identity, whether destroyed, what they draw with), image and text settings, group alphas and
// masks. Changes that count (scripts' writes, the tree, transforms, rectangles) are the scene-change
// count's, which callers compare as well.
#include "engine/core/digest.h"
#include "engine/ui/ui.h"

namespace render {

void DigestCanvasDrawing(const engine::Canvas& canvas, engine::Digest& d);

}  // namespace render
