/*
 * Poses attachments through bone matrices and batches the result for drawing. Build walks the
 * slots in draw order, tints each visible region or mesh, gets its positions from
 * ComputeWorldVertices in the shared scratch buffer world_, then appends vertices and indices to
 * the renderer. A run is extended while texture and shader stay the same, so slot order decides
 * how many runs come out. ComputeWorldVertices also handles points and vertex lists that Build
 * skips.
 */
#include "engine/skeleton/skeleton_mesh.h"

#include <algorithm>

namespace engine::skel {
namespace {

// Clamping first keeps the cast in range; adding 0.5 rounds to nearest, so 0.5 gives 127.5 + 0.5 =
// 128.
uint8_t ColorByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

// Two triangles sharing the diagonal between corners 0 and 2.
constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

}  // namespace

int ComputeWorldVertices(const Skeleton& sk, const Slot& slot, const Attachment& a, std::vector<float>& out) {
  const Bone& bone = sk.bones()[size_t(slot.data->bone)];
  if (a.type == AttachmentType::Region) {
    out.resize(8);
    for (int i = 0; i < 4; ++i) {
      float lx = a.corners[i * 2], ly = a.corners[i * 2 + 1];
      out[size_t(i) * 2] = bone.a * lx + bone.b * ly + bone.worldX;
      out[size_t(i) * 2 + 1] = bone.c * lx + bone.d * ly + bone.worldY;
    }
    return 4;
  }
  if (a.type == AttachmentType::Point) {
    out.resize(2);
    out[0] = bone.a * a.x + bone.b * a.y + bone.worldX;
    out[1] = bone.c * a.x + bone.d * a.y + bone.worldY;
    return 1;
  }
  const size_t n = size_t(a.vertex_count);
  out.resize(n * 2);
  // Deform offsets count only when their number fits this attachment exactly; otherwise the
  // undeformed vertices are used.
  const bool deformed = slot.deform.size() == a.DeformSize();
  const float* deform = deformed ? slot.deform.data() : nullptr;
  if (!a.weighted) {
    for (size_t i = 0; i < n; ++i) {
      float lx = a.vertices[i * 2], ly = a.vertices[i * 2 + 1];
      if (deform) lx += deform[i * 2], ly += deform[i * 2 + 1];
      out[i * 2] = bone.a * lx + bone.b * ly + bone.worldX;
      out[i * 2 + 1] = bone.c * lx + bone.d * ly + bone.worldY;
    }
    return int(n);
  }
  // Weighted: each vertex is the weighted sum of its position in each influencing bone.
  const auto& bones = sk.bones();
  // Three cursors advance at different rates: b over a count followed by that many bone indices, v
  // by three floats (x, y, weight) and d by two per influence. A vertex with two influences moves
  // b by 3, v by 6 and d by 4.
  size_t b = 0, v = 0, d = 0;
  for (size_t i = 0; i < n; ++i) {
    int count = a.bones[b++];
    float wx = 0, wy = 0;
    for (int k = 0; k < count; ++k, ++b, v += 3, d += 2) {
      const Bone& inf = bones[size_t(a.bones[b])];
      float lx = a.vertices[v], ly = a.vertices[v + 1], w = a.vertices[v + 2];
      // The offset is in the influencing bone's own space, so it must be added before that bone's
      // transform.
      if (deform) lx += deform[d], ly += deform[d + 1];
      wx += (inf.a * lx + inf.b * ly + inf.worldX) * w;
      wy += (inf.c * lx + inf.d * ly + inf.worldY) * w;
    }
    out[i * 2] = wx;
    out[i * 2 + 1] = wy;
  }
  return int(n);
}

SkeletonMeshBuilder::SkeletonMeshBuilder() {
  static const char* kNames[] = {"Normal", "Additive", "Multiply", "Screen"};
  // The name order must match the numeric blend values, because Build indexes with blend * 2 +
  // pma: Additive takes slots 2 and 3.
  for (int i = 0; i < 4; ++i) {
    shaders_[i * 2] = Shader::Find(std::string("Skeleton/") + kNames[i]);
    shaders_[i * 2 + 1] = Shader::Find(std::string("Skeleton/") + kNames[i] + "-PMA");
  }
}

void SkeletonMeshBuilder::Build(const Skeleton& sk, float scale, SkeletonRenderer& out) {
  out.Clear();
  const SkeletonData& data = sk.data();
  const Atlas* atlas = data.atlas.get();
  for (int index : sk.draw_order()) {
    const Slot& slot = sk.slots()[size_t(index)];
    const Attachment* a = slot.attachment;
    if (!a || !a->region || !atlas || (a->type != AttachmentType::Region && a->type != AttachmentType::Mesh))
      continue;
    Color c = slot.color;
    if (c.a <= 0) continue;
    const AtlasPage& page = atlas->pages[size_t(a->region->page)];
    float r = sk.color.r * c.r * a->color.r, g = sk.color.g * c.g * a->color.g,
          b = sk.color.b * c.b * a->color.b;
    float al = sk.color.a * c.a * a->color.a;
    // Premultiplied pages need the colour scaled by the combined alpha before it is rounded to
    // bytes.
    if (page.pma) r *= al, g *= al, b *= al;
    const uint8_t cr = ColorByte(r), cg = ColorByte(g), cb = ColorByte(b), ca = ColorByte(al);

    int n = ComputeWorldVertices(sk, slot, *a, world_);
    const auto first_vertex = uint32_t(out.vertices.size());
    const float* uvs;
    float region_uvs[8];
    if (a->type == AttachmentType::Region) {
      const AtlasRegion& rg = *a->region;
      // Corners bottom-left, top-left, top-right, bottom-right; v grows downwards on the page.
      if (rg.rotated) {
        // Each corner takes the coordinates that the corner before it has in the unrotated case, a
        // quarter turn.
        const float rot[8] = {rg.u2, rg.v2, rg.u, rg.v2, rg.u, rg.v, rg.u2, rg.v};
        std::copy(rot, rot + 8, region_uvs);
      } else {
        const float flat[8] = {rg.u, rg.v2, rg.u, rg.v, rg.u2, rg.v, rg.u2, rg.v2};
        std::copy(flat, flat + 8, region_uvs);
      }
      uvs = region_uvs;
    } else {
      uvs = a->uvs.data();
    }
    for (int i = 0; i < n; ++i)
      out.vertices.push_back({world_[size_t(i) * 2] * scale, world_[size_t(i) * 2 + 1] * scale, uvs[i * 2],
                              uvs[i * 2 + 1], cr, cg, cb, ca});
    const uint16_t* tris = a->type == AttachmentType::Region ? kQuadTriangles : a->triangles.data();
    size_t count = a->type == AttachmentType::Region ? 6 : a->triangles.size();
    const std::shared_ptr<Shader>& shader = shaders_[int(slot.data->blend) * 2 + (page.pma ? 1 : 0)];
    // Only the last run may grow, since merging with an earlier one would break the draw order:
    // textures A, B, A give three runs.
    if (out.runs.empty() || out.runs.back().texture != page.texture || out.runs.back().shader != shader)
      out.runs.push_back({page.texture, shader, uint32_t(out.indices.size()), 0});
    // Triangle indices count from the attachment's own first vertex; with 4 vertices already
    // present, a quad becomes 4, 5, 6, 6, 7, 4.
    for (size_t i = 0; i < count; ++i) out.indices.push_back(first_vertex + tris[i]);
    out.runs.back().index_count += uint32_t(count);
  }
}

}  // namespace engine::skel
