// Skeleton exports as they come in bundles: an atlas text, a NUL, then the skeleton JSON. Both are
// read; what loads is posed with every animation through the animation state and turned into
// meshes. Refusals are errors, never crashes; a mesh never names a vertex it does not have.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/engine_types.h"
#include "engine/graphics/skeleton_renderer.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_mesh.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  engine::RegisterEngineTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzzsupport::Parts(data, size, 2);
  std::shared_ptr<engine::skel::Atlas> atlas;
  try {
    atlas = engine::skel::Atlas::Parse(parts[0], "fuzz.atlas");
  } catch (const engine::skel::SkeletonError&) {
    atlas = nullptr;
  }
  if (atlas)
    for (auto& page : atlas->pages) page.texture = std::make_shared<engine::Texture2D>(1, 1);
  std::shared_ptr<engine::skel::SkeletonData> skeleton_data;
  try {
    skeleton_data = engine::skel::ReadSkeletonJson(parts[1], "fuzz.json", atlas);
  } catch (const engine::skel::SkeletonError&) {
    return 0;
  }
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  auto* mesh = world.CreateGameObject("mesh")->AddComponent<engine::SkeletonRenderer>();
  engine::skel::Skeleton skeleton(skeleton_data);
  engine::skel::AnimationState state(skeleton_data);
  engine::skel::SkeletonMeshBuilder builder;
  skeleton_data->defaultMix = 0.2f;
  for (const auto& skin : skeleton_data->skins) skeleton.SetSkin(skin->name);
  for (const auto& anim : skeleton_data->animations) {
    state.SetAnimation(0, anim.name, true);
    state.AddAnimation(1, anim.name, false, 0);
    for (float dt : {0.0f, 0.13f, 0.5f, 2.0f}) {
      state.Update(dt);
      state.Apply(skeleton);
      skeleton.UpdateWorldTransform();
      builder.Build(skeleton, 0.01f, *mesh);
      for (uint32_t index : mesh->indices)
        if (index >= mesh->vertices.size()) fuzzsupport::Broken("a mesh index past its vertices");
      size_t covered = 0;
      for (const auto& run : mesh->runs) covered += run.index_count;
      if (covered != mesh->indices.size()) fuzzsupport::Broken("runs do not cover the indices");
    }
  }
  return 0;
}
