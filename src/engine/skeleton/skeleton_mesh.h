#pragma once
// Turns a posed skeleton into triangles: the attachments of its slots in drawing order, runs
// split where the page texture or the blend mode changes.
#include <memory>
#include <vector>

#include "engine/graphics/skeleton_renderer.h"
#include "engine/skeleton/skeleton.h"

namespace engine::skel {

// Skeleton-space positions of a region's four corners, a mesh's or a bounding box's vertices
// (with the slot's deform), 2 floats each, into `out`; returns the vertex count.
int ComputeWorldVertices(const Skeleton& sk, const Slot& slot, const Attachment& a, std::vector<float>& out);

class SkeletonMeshBuilder {
 public:
  SkeletonMeshBuilder();
  // Rebuilds `out` from the skeleton's current world transforms, scaled by `scale` (units per pixel).
  void Build(const Skeleton& sk, float scale, SkeletonRenderer& out);

 private:
  std::shared_ptr<Shader> shaders_[8];  // blend mode * 2 + premultiplied
  std::vector<float> world_;
};

}  // namespace engine::skel
