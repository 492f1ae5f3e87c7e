/*
 * Moves, zooms and shakes the scene object named "Camera" for the scripts. The object is looked up
 * afresh by name on each call, so between calls the class keeps just the id of its zoom coroutine.
 * CamMoveTo starts two things side by side: a tween for the position and the Zoom coroutine for
 * the orthographic size. The size and the shake methods are reached by reflection.
 */
#include "host/display_manager.h"

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "host/callbacks.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(DisplayManager, "Kelmora.DisplayManager")

namespace {

// The camera component of an object: the first one with an orthographic size.
std::pair<engine::Component*, const engine::FieldInfo*> CameraOf(engine::GameObject* go) {
  // Both accessors are required because Zoom reads the starting size and then writes through the
  // same field.
  for (const auto& c : go->components())
    if (const engine::FieldInfo* f = c->GetType().FindField("orthographicSize"); f && f->get && f->set)
      return {c.get(), f};
  return {nullptr, nullptr};
}

}  // namespace

void DisplayManager::Shake(const char* method) {
  // The shake component sits on the camera's parent; when a link of this chain is missing, the
  // call quietly does nothing.
  engine::GameObject* camera = world().Find("Camera");
  engine::Transform* parent = camera ? camera->transform()->parent() : nullptr;
  engine::Component* shake = parent ? parent->gameObject()->GetComponent("CamShake") : nullptr;
  if (!shake) return;
  if (const engine::MethodInfo* m = shake->GetType().FindMethod(method, 0)) m->call(shake, {});
}

void DisplayManager::MegaCamShake() { Shake("MegaShake"); }
void DisplayManager::LittleCamShake() { Shake("LittleShake"); }

void DisplayManager::CamMoveTo(float duration, engine::Vector2 pos, float ScaleTo,
                               engine::Callback callback) {
  engine::GameObject* camera = world().Find("Camera");
  if (!camera) {
    engine::Log::Warning("DisplayManager: no scene object \"Camera\" to move");
    return;
  }
  engine::Transform* t = camera->transform();
  engine::Vector3 to{pos.x, pos.y, t->position().z};
  engine::TweenRunner::MoveTo(t, to, duration + 0.1f,
                              [callback] { InvokeCallback(callback, {}, "DisplayManager.CamMoveTo"); });
  auto [cam, size] = CameraOf(camera);
  // Stopped first, or two coroutines would write the size in the same frames.
  if (zoom_) StopCoroutine(zoom_);
  zoom_ = cam ? StartCoroutine(Zoom(engine::Handle<engine::Component>(cam), size, duration, ScaleTo)) : 0;
}

engine::Task DisplayManager::Zoom(engine::Handle<engine::Component> camera, const engine::FieldInfo* size,
                                  float duration, float to) {
  const float from = float(size->get(camera.get()).AsNumber()) / origin;
  float elapsed = 0;
  while (camera) {
    // From factor 1 to 2 over 0.5 s, 0.25 s in: k is 0.5, the factor 1.5 and the size 5.61. A
    // duration of zero or less sets the final size at once.
    float k = duration <= 0 ? 1 : std::min(1.0f, elapsed / duration);
    size->set(camera.get(), engine::Value(double(k >= 1 ? to * origin : (from + (to - from) * k) * origin)));
    if (k >= 1) break;
    co_await engine::NextFrame();
    elapsed += float(world().time().deltaTime);
  }
}

void DisplayManager::Reflect(engine::ClassBuilder<DisplayManager>& c) {
  c.Constant("origin", engine::Value(double(origin)));
  c.Method("MegaCamShake", &DisplayManager::MegaCamShake);
  c.Method("LittleCamShake", &DisplayManager::LittleCamShake);
  c.Method("CamMoveTo", &DisplayManager::CamMoveTo);
}

}  // namespace Kelmora
