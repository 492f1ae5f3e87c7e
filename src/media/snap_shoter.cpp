/*
 * Makes the map camera draw into a render texture, set up once in Awake. The texture is looked up
 * first and the camera second, and a warning ends the setup if either is missing, so the camera is
 * moved only when both exist.
 */
#include "media/snap_shoter.h"

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(SnapShoter, "Kelmora.SnapShoter")

void SnapShoter::Awake() {
  auto* raw = GetComponent<engine::RawImage>();
  auto target = raw ? std::dynamic_pointer_cast<engine::RenderTexture>(raw->texture) : nullptr;
  if (!target) {
    // Without a render texture there is nothing to draw into; the camera is left as it is.
    engine::Log::WarningF("SnapShoter: '{}' has no raw image with a render texture; no map snapshot",
                          gameObject()->name());
    return;
  }
  int w = engine::Screen::width(), h = engine::Screen::height();
  // Sizes the texture to the screen with zeroed pixels of four bytes: 1920 x 1080 takes 8294400
  // bytes. The cast comes first so that the whole product is computed in size_t, not int.
  target->SetPixels(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4));
  auto* map_camera = world().Find("MapCamera");
  auto* camera = map_camera ? map_camera->GetComponent<engine::Camera>() : nullptr;
  if (!camera) {
    engine::Log::Warning("SnapShoter: no \"MapCamera\" with a camera; no map snapshot");
    return;
  }
  auto* t = map_camera->transform();
  auto p = t->position();
  // Added to the current position, so every Awake that gets this far shifts the camera by another
  // 3000.
  p.x += kMapOffset;
  t->set_position(p);
  camera->targetTexture = target;
}

void SnapShoter::Reflect(engine::ClassBuilder<SnapShoter>& c) {}

}  // namespace Kelmora
