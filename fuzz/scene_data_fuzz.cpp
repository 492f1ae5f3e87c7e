// Scene and template files as they come in downloaded bundles: JSON text built into a world of
// the engine's own component types (a scene replaces the world's objects, a template is one
// object tree), run one frame, then destroyed. Text that is no JSON, or data that breaks the
// rules, is refused with an error; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/engine_types.h"
#include "engine/scene/scene_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  engine::RegisterEngineTypes();
  // Asset references resolve to nothing, as when a bundle lacks them.
  engine::SceneData::SetAssetResolver([](const nlohmann::json&) { return engine::Value(); });
  return 0;
}

// The first byte: bit 0 picks a scene or a template; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(reinterpret_cast<const char*>(data + 1),
                              reinterpret_cast<const char*>(data + size));
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  auto clock = std::make_shared<engine::ManualClock>();
  engine::World world(clock);
  try {
    if (data[0] & 1)
      engine::SceneData::LoadScene(world, j);
    else
      engine::SceneData::Instantiate(world, j);
    world.Step(*clock, 0.02);
  } catch (const std::exception&) {
    // Refused: what was built goes with the world.
  }
  world.DestroySceneObjects();
  world.Step(*clock, 0.02);
  return 0;
}
