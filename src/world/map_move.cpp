/*
 * Moves two kinds of object within limits. MapMove changes its local position only when called:
 * the relative moves add to the current coordinate and hand the sum to the absolute setters, where
 * the clamping happens. CameraController instead polls the keyboard in Update, shifts its world
 * position inside fixed bounds and zooms the camera on the same object.
 */
#include "world/map_move.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/graphics/render_model.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(MapMove, "Kelmora.MapMove")
ENGINE_DEFINE_TYPE(CameraController, "Kelmora.CameraController")

namespace {
// The maximum first, then the minimum: a minimum above the maximum wins.
float ClampMap(float v, float min, float max) { return std::max(std::min(v, max), min); }
}  // namespace

// Storing new limits does not move the map: a position now outside them stays there until the next
// horizontal move or set clamps it.
void MapMove::SetHorizonValue(float min, float max) {
  Horizon_Min = min;
  Horizon_Max = max;
}

void MapMove::SetVerticalValue(float min, float max) {
  Vertical_Min = min;
  Vertical_Max = max;
}

void MapMove::HorizonMove(float value) { SetHorizonPos(transform()->localPosition().x + value); }

// With limits -5 and 5, a map at 4 given HorizonMove(3) asks for 7 and stops at 5.
void MapMove::SetHorizonPos(float value) {
  auto p = transform()->localPosition();
  p.x = ClampMap(value, Horizon_Min, Horizon_Max);
  transform()->set_localPosition(p);
}

void MapMove::VerticalMove(float value) { SetVerticalPos(transform()->localPosition().y + value); }

void MapMove::SetVerticalPos(float value) {
  auto p = transform()->localPosition();
  p.y = ClampMap(value, Vertical_Min, Vertical_Max);
  transform()->set_localPosition(p);
}

void MapMove::Reflect(engine::ClassBuilder<MapMove>& c) {
  c.Field("Horizon_Min", &MapMove::Horizon_Min);
  c.Field("Horizon_Max", &MapMove::Horizon_Max);
  c.Field("Vertical_Min", &MapMove::Vertical_Min);
  c.Field("Vertical_Max", &MapMove::Vertical_Max);
  c.Method("SetHorizonValue", &MapMove::SetHorizonValue);
  c.Method("SetVerticalValue", &MapMove::SetVerticalValue);
  c.Method("HorizonMove", &MapMove::HorizonMove);
  c.Method("SetHorizonPos", &MapMove::SetHorizonPos);
  c.Method("VerticalMove", &MapMove::VerticalMove);
  c.Method("SetVerticalPos", &MapMove::SetVerticalPos);
}

void CameraController::Start() { world().time().targetFrameRate = 60; }

void CameraController::Update() {
  using engine::Input;
  using engine::KeyCode;
  float dt = static_cast<float>(world().time().deltaTime);
  auto p = transform()->position();
  // Scaling by the frame time keeps the speed independent of the frame rate: at speed 2 and 1/60 s
  // a step is about 0.033 units.
  float step = dt * m_cameraSpeed;
  // W wins over S, and A over D, when both are held; the two axes are tested separately, so
  // diagonal movement works.
  if (Input::GetKey(KeyCode::W))
    p.y = std::min(p.y + step, 4.0f);
  else if (Input::GetKey(KeyCode::S))
    p.y = std::max(p.y - step, -1.0f);
  if (Input::GetKey(KeyCode::A))
    p.x = std::max(p.x - step, -15.0f);
  else if (Input::GetKey(KeyCode::D))
    p.x = std::min(p.x + step, 15.0f);
  transform()->set_position(p);
  if (auto* cam = GetComponent<engine::Camera>()) {
    if (Input::GetKey(KeyCode::I))
      cam->orthographicSize -= dt * m_zoomSpeed;
    else if (Input::GetKey(KeyCode::O))
      cam->orthographicSize += dt * m_zoomSpeed;
  }
}

void CameraController::Reflect(engine::ClassBuilder<CameraController>& c) {
  c.Field("m_cameraSpeed", &CameraController::m_cameraSpeed);
  c.Field("m_zoomSpeed", &CameraController::m_zoomSpeed);
}

}  // namespace Kelmora
