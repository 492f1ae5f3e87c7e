#pragma once
// Reads skeleton data in the skeleton JSON export format, versions 4.0 to 4.2, against an atlas.
#include <memory>
#include <string>
#include <string_view>

#include "engine/skeleton/skeleton_data.h"

namespace engine::skel {

// Throws SkeletonError naming `file` and the item for truncated or malformed JSON, a version
// outside 4.0-4.2, bone cycles, missing parents, bones, slots or regions, and absurd sizes.
// Features it does not support load with one warning each in SkeletonData::warnings.
std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view json, const std::string& file,
                                               std::shared_ptr<const Atlas> atlas);

// Limits that keep a hostile file from costing more than a real export would.
inline constexpr size_t kMaxSkeletonItems = 10000;  // bones, slots, skins, events, animations
inline constexpr size_t kMaxMeshVertices = 65535;   // per mesh
inline constexpr size_t kMaxTimelineKeys = 100000;  // per timeline
inline constexpr float kMaxAnimationSeconds = 3600;

}  // namespace engine::skel
