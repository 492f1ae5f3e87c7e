/*
 * Renumbers stencil references so that batches kept apart only by their reference can be drawn
 * together. ShareStencilReferences gathers the area each reference covers and lets references
 * whose areas do not meet share a number, written to a 256-entry map. MergeSharedBatches then uses
 * that map to join neighbouring batches. Materials are not changed, so the new numbers exist only
 * in the map.
 */
#include "render/stencil_sharing.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "render/material_values.h"

namespace render {
namespace {

// Starts inside out, so the first Add takes over the other box's bounds and Empty can tell that
// nothing was added.
struct Box {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  void Add(const Box& b) {
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  }
  bool Empty() const { return x0 > x1; }
  // With a pixel to spare, so rectangles that only touch count as meeting.
  bool Meets(const Box& b) const {
    return !Empty() && !b.Empty() && x0 <= b.x1 + 1 && b.x0 <= x1 + 1 && y0 <= b.y1 + 1 && b.y0 <= y1 + 1;
  }
};

// The passes a batch draws.
std::pair<int, int> PassRange(const Batch& b) {
  int first = 0, end = b.shader->passCount();
  // A negative pass means all of them. Pass 2 of a three-pass shader gives {2, 3}; one past the
  // end gives an empty range.
  if (b.state.pass >= 0) first = b.state.pass, end = std::min(end, first + 1);
  return {first, end};
}

enum class Use { None, Shareable, Other };

// How one pass uses the stencil, and with which reference.
Use PassUse(const Values& v, const engine::PassState& ps, int* ref) {
  using engine::CompareFunction;
  using engine::StencilOp;
  int comp = v.Number(ps.stencil_comp), op_pass = v.Number(ps.stencil_pass),
      op_fail = v.Number(ps.stencil_fail), op_zfail = v.Number(ps.stencil_zfail),
      read = v.Number(ps.stencil_read) & 0xff, write = v.Number(ps.stencil_write) & 0xff;
  bool always = comp == int(CompareFunction::Always) || comp == int(CompareFunction::Disabled);
  bool keep = op_fail == int(StencilOp::Keep) && op_zfail == int(StencilOp::Keep);
  // Such a pass neither tests nor changes the stencil, so its reference does not matter and `*ref`
  // is left unset.
  if (always && keep && op_pass == int(StencilOp::Keep)) return Use::None;
  *ref = v.Number(ps.stencil_ref) & 0xff;
  // The two shareable forms, a full write and a full equality test, depend only on whether
  // references are equal, so renumbering keeps their result. Ordered comparisons, increments and
  // partial masks depend on the value itself.
  if (always && keep && op_pass == int(StencilOp::Replace) && write == 0xff) return Use::Shareable;
  if (comp == int(CompareFunction::Equal) && keep && op_pass == int(StencilOp::Keep) && read == 0xff)
    return Use::Shareable;
  return Use::Other;
}

// The properties that give a shader's stencil references, sorted.
std::vector<int> RefProperties(const engine::Shader& s) {
  std::vector<int> ids;
  for (const auto& p : s.passes)
    if (p.state.stencil_ref.property >= 0) ids.push_back(p.state.stencil_ref.property);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

bool ShareStencilReferences(const std::vector<Batch>& batches, const std::vector<Vertex>& vertices,
                            uint8_t map[256]) {
  // Starting from the identity means the early returns below leave a map that changes nothing.
  std::iota(map, map + 256, 0);
  std::array<Box, 256> groups;
  for (const Batch& b : batches) {
    if (b.state.stencil != StencilMode::Off) return false;  // a UI or sprite mask counts values itself
    Values v{b.state.block, b.state.material, *b.shader};
    auto [first, end] = PassRange(b);
    Box box;
    for (int i = first; i < end; ++i) {
      int ref = 0;
      Use use = PassUse(v, b.shader->passes[size_t(i)].state, &ref);
      if (use == Use::Other) return false;
      if (use == Use::None) continue;
      // The box is worked out once per batch, at the first pass that uses the stencil, from four
      // vertices per quad.
      if (box.Empty())
        for (uint32_t q = b.first_quad * 4; q < (b.first_quad + b.quads) * 4; ++q)
          box.Add({vertices[q].x, vertices[q].y, vertices[q].x, vertices[q].y});
      groups[size_t(ref)].Add(box);
    }
  }
  // Greedy colouring over the references in use (0 keeps 0: it is what the clear left), each
  // group taking the smallest one no group it meets has taken.
  std::vector<int> used;
  for (int r = 1; r < 256; ++r)
    if (!groups[size_t(r)].Empty()) used.push_back(r);
  bool changed = false;
  // Say 1 meets 2, and 2 meets 3, but 1 and 3 are apart: 1 keeps 1, 2 finds 1 taken and keeps 2,
  // and 3 finds only 2 taken and gets 1.
  for (size_t i = 0; i < used.size(); ++i) {
    std::array<bool, 256> taken{};
    for (size_t j = 0; j < i; ++j)
      if (groups[size_t(used[j])].Meets(groups[size_t(used[i])])) taken[map[used[j]]] = true;
    // Its own value is free at the latest: only groups before it can hold it.
    int value = *std::find_if(used.begin(), used.end(), [&](int u) { return !taken[size_t(u)]; });
    map[used[i]] = static_cast<uint8_t>(value);
    changed |= value != used[i];
  }
  return changed;
}

// Only neighbours are joined, which keeps the drawing order. `out` is the last batch kept and
// stays behind `i`, so compacting in place never overwrites a batch still to be read.
void MergeSharedBatches(std::vector<Batch>& batches, const uint8_t map[256]) {
  if (batches.empty()) return;
  size_t out = 0;
  for (size_t i = 1; i < batches.size(); ++i) {
    Batch& a = batches[out];
    const Batch& b = batches[i];
    DrawState as = a.state, bs = b.state;
    // The quads must also follow on directly, since merging only raises the count: a batch of 4
    // quads from 10 can take in one that starts at 14.
    bool same = as.shader == bs.shader && as.texture == bs.texture && as.block == bs.block &&
                as.owner == bs.owner && as.stencil == bs.stencil && as.stencil_ref == bs.stencil_ref &&
                as.color_write == bs.color_write && as.pass == bs.pass && as.material && bs.material &&
                a.first_quad + a.quads == b.first_quad;
    // Different materials may merge if they differ only in reference properties and each pass's
    // references map to the same number. The merged batch keeps the first material, so its
    // references must stand for both.
    if (same && as.material != bs.material) {
      std::vector<int> refs = RefProperties(*a.shader);
      same = !refs.empty() && as.material->DrawsLikeExcept(*bs.material, refs);
      Values va{as.block, as.material, *a.shader}, vb{bs.block, bs.material, *b.shader};
      for (const auto& p : a.shader->passes)
        same =
            same && map[va.Number(p.state.stencil_ref) & 0xff] == map[vb.Number(p.state.stencil_ref) & 0xff];
    }
    if (same) {
      a.quads += b.quads;
      continue;
    }
    batches[++out] = b;
  }
  batches.resize(out + 1);
}

}  // namespace render
