#pragma once
// Poses a skeleton with one animation at a time, blended over the pose it already has.
#include "engine/skeleton/skeleton.h"

namespace engine::skel {

// Applies `anim` at `time` (seconds into it) with weight `alpha` over the skeleton's current pose.
// While it is being replaced by `next` (mixed `next_mix` of the way in), properties that `next`
// does not key fade out towards the pose below by (1 - next_mix), and its attachment and draw
// order keys are left to `next`.
void ApplyAnimation(const Animation& anim, Skeleton& skeleton, float time, float alpha,
                    const Animation* next = nullptr, float next_mix = 0);

}  // namespace engine::skel
