// Per-frame cost of 20 skeletons of 40 bones and 40 region slots: world transforms plus mesh
// building (Skeleton_Subject), against a hand-written loop composing the same bone matrices and
// writing the same vertices and indices (Skeleton_Baseline). Skeleton_WithAnimation adds the
// animation state's update and apply (every bone keyed) for reference. Goal: Subject / Baseline
// at most 3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/engine_types.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_mesh.h"

namespace {

constexpr int kSkeletons = 20, kBones = 40;

// Builds the whole rig as JSON and sends it through the normal skeleton reader, so the benchmark
// runs on data shaped like a loaded asset. Bones, slots and attachments are one to one: slot "s7"
// sits on bone "b7" and shows the region "part".
std::shared_ptr<engine::skel::SkeletonData> MakeData() {
  std::string atlas_text = "\npage.png\nsize: 256, 256\npma: true\npart\n  bounds: 0, 0, 32, 32\n";
  auto atlas = engine::skel::Atlas::Parse(atlas_text, "bench.atlas");
  // The page's texture is set here in memory, with the 256 by 256 size that the atlas text
  // declares.
  atlas->pages[0].texture = std::make_shared<engine::Texture2D>(256, 256);
  nlohmann::json j = {{"skeleton", {{"format", "4.1.0"}}}};
  nlohmann::json rotate = nlohmann::json::object();
  for (int i = 0; i < kBones; ++i) {
    // The index spreads the values without randomness: bone 3 gets rotation 111 % 90 - 45 = -24, y
    // 0 and scaleX 1.15.
    nlohmann::json b = {{"name", "b" + std::to_string(i)},
                        {"x", 12},
                        {"y", i % 3},
                        {"rotation", (i * 37) % 90 - 45},
                        {"scaleX", 1 + (i % 4) * 0.05}};
    // The bones form a binary tree: 1 and 2 hang from 0, and 39 hangs from 19. A parent's index is
    // lower than its child's, which the baseline's single forward pass relies on.
    if (i > 0) b["parent"] = "b" + std::to_string((i - 1) / 2);
    j["bones"].push_back(b);
    j["slots"].push_back({{"name", "s" + std::to_string(i)}, {"bone", b["name"]}, {"attachment", "part"}});
    j["skins"][0]["name"] = "default";
    j["skins"][0]["attachments"]["s" + std::to_string(i)]["part"] = {{"width", 32}, {"height", 32}, {"x", 6}};
    // The first and last keys hold the same value, so the one-second animation loops without a
    // jump.
    rotate[b["name"].get<std::string>()]["rotate"] = {
        {{"time", 0}, {"value", 0}}, {{"time", 0.5}, {"value", 20}}, {{"time", 1}, {"value", 0}}};
  }
  j["animations"]["run"]["bones"] = rotate;
  return engine::skel::ReadSkeletonJson(j.dump(), "bench.json", atlas);
}

struct Rig {
  std::unique_ptr<engine::skel::Skeleton> skeleton;
  std::unique_ptr<engine::skel::AnimationState> state;
  engine::SkeletonRenderer* mesh;
};

// Members are built in declaration order: the world needs the clock, and the rigs made in the
// constructor need both the world and the data. The rigs come last, so they are destroyed first.
struct Scene {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  engine::World world{clock};
  std::shared_ptr<engine::skel::SkeletonData> data = MakeData();
  engine::skel::SkeletonMeshBuilder builder;
  std::vector<Rig> rigs;
  Scene() {
    for (int i = 0; i < kSkeletons; ++i) {
      Rig r{std::make_unique<engine::skel::Skeleton>(data),
            std::make_unique<engine::skel::AnimationState>(data),
            world.CreateGameObject("s")->AddComponent<engine::SkeletonRenderer>()};
      r.state->SetAnimation(0, "run", true);
      // Staggers the skeletons by 0.1 s so that they hold different poses. This single Apply also
      // sets the local pose that the two benchmarks without animation keep for their whole run.
      r.state->Update(0.1f * float(i));
      r.state->Apply(*r.skeleton);
      rigs.push_back(std::move(r));
    }
  }
};

void Skeleton_Subject(benchmark::State& st) {
  engine::RegisterEngineTypes();
  Scene s;
  for (auto _ : st)
    for (auto& r : s.rigs) {
      r.skeleton->UpdateWorldTransform();
      s.builder.Build(*r.skeleton, 0.01f, *r.mesh);
      benchmark::DoNotOptimize(r.mesh->vertices.data());
    }
}

void Skeleton_WithAnimation(benchmark::State& st) {
  engine::RegisterEngineTypes();
  Scene s;
  for (auto _ : st)
    for (auto& r : s.rigs) {
      r.state->Update(1.0f / 30);
      r.state->Apply(*r.skeleton);
      r.skeleton->UpdateWorldTransform();
      s.builder.Build(*r.skeleton, 0.01f, *r.mesh);
      benchmark::DoNotOptimize(r.mesh->vertices.data());
    }
}

// The same work written out: local poses to matrices down a parent table, then four corners per
// slot into the same vertex layout, with six indices each.
struct PlainBone {
  // Index into the same vector; negative marks a root.
  int parent;
  float x, y, rotation, sx, sy;
  // World matrix and origin: a point (x, y) of the bone lands at (a*x + b*y + wx, c*x + d*y + wy).
  float a, b, c, d, wx, wy;
};

void Skeleton_Baseline(benchmark::State& st) {
  engine::RegisterEngineTypes();
  Scene s;
  const float kRad = float(M_PI) / 180;
  std::vector<std::vector<PlainBone>> skeletons;
  for (auto& r : s.rigs) {
    std::vector<PlainBone> bones;
    for (const auto& b : r.skeleton->bones())
      bones.push_back({b.data->parent, b.x, b.y, b.rotation, b.scaleX, b.scaleY, 1, 0, 0, 1, 0, 0});
    skeletons.push_back(std::move(bones));
  }
  // One set of corners serves all slots, because MakeData gives them the same size and offset.
  // Both pointers borrow from the scene's data, which outlives the loop.
  const float* corners = s.data->DefaultSkin()->Find(0, "part")->corners;
  const auto* region = s.data->atlas->Find("part");
  std::vector<std::vector<engine::MeshVertex>> vertices(kSkeletons);
  std::vector<std::vector<uint32_t>> indices(kSkeletons);
  for (auto _ : st)
    for (size_t k = 0; k < skeletons.size(); ++k) {
      auto& bones = skeletons[k];
      for (auto& b : bones) {
        float ca = std::cos(b.rotation * kRad), sa = std::sin(b.rotation * kRad);
        // Rotation times scale: 90 degrees with sx 2 and sy 1 gives about la 0, lb -1, lc 2, ld 0.
        float la = ca * b.sx, lb = -sa * b.sy, lc = sa * b.sx, ld = ca * b.sy;
        if (b.parent < 0) {
          b.a = la, b.b = lb, b.c = lc, b.d = ld, b.wx = b.x, b.wy = b.y;
          continue;
        }
        const PlainBone& p = bones[size_t(b.parent)];
        // With a parent at the origin turned 90 degrees (a 0, b -1, c 1, d 0), a child at (12, 1)
        // lands at (-1, 12).
        b.wx = p.a * b.x + p.b * b.y + p.wx;
        b.wy = p.c * b.x + p.d * b.y + p.wy;
        b.a = p.a * la + p.b * lc, b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc, b.d = p.c * lb + p.d * ld;
      }
      auto& v = vertices[k];
      auto& ix = indices[k];
      // Clearing keeps the capacity, so the buffers stop allocating after the first iteration.
      v.clear();
      ix.clear();
      // The pairs follow the order of the corners: (u, v2), (u, v), (u2, v), (u2, v2).
      const float uv[8] = {region->u,  region->v2, region->u,  region->v,
                           region->u2, region->v,  region->u2, region->v2};
      for (const auto& b : bones) {
        auto first = uint32_t(v.size());
        for (int i = 0; i < 4; ++i) {
          float lx = corners[i * 2], ly = corners[i * 2 + 1];
          v.push_back({(b.a * lx + b.b * ly + b.wx) * 0.01f, (b.c * lx + b.d * ly + b.wy) * 0.01f, uv[i * 2],
                       uv[i * 2 + 1], 255, 255, 255, 255});
        }
        // Two triangles share the diagonal from corner 0 to 2; the second slot starts at vertex 4
        // and adds 4, 5, 6, 6, 7, 4.
        for (uint32_t t : {0u, 1u, 2u, 2u, 3u, 0u}) ix.push_back(first + t);
      }
      benchmark::DoNotOptimize(v.data());
    }
}

}  // namespace

BENCHMARK(Skeleton_Baseline);
BENCHMARK(Skeleton_Subject);
BENCHMARK(Skeleton_WithAnimation);
BENCHMARK_MAIN();
