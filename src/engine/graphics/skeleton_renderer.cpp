/*
 * Holds the type definition of SkeletonRenderer, whose methods are inline in its header.
 */
#include "engine/graphics/skeleton_renderer.h"

namespace engine {

ENGINE_DEFINE_TYPE(SkeletonRenderer, "engine.SkeletonRenderer")

}  // namespace engine
