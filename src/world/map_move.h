/*
 * Declares two components that move their own transform: one when its methods are called, the
 * other from the keys held in each frame.
 */
#pragma once
// The world map's panning within limits, and a keyboard-driven camera.
#include "engine/core/component.h"

namespace Kelmora {

class MapMove : public engine::Component {
  ENGINE_OBJECT(MapMove, engine::Component)

 public:
  // With every limit at 0, a move on either axis lands on 0, so set the ranges first.
  float Horizon_Min = 0, Horizon_Max = 0, Vertical_Min = 0, Vertical_Max = 0;

  void SetHorizonValue(float min, float max);
  void SetVerticalValue(float min, float max);
  void HorizonMove(float value);
  void SetHorizonPos(float value);
  void VerticalMove(float value);
  void SetVerticalPos(float value);

  static void Reflect(engine::ClassBuilder<MapMove>& c);
};

class CameraController : public engine::Component {
  ENGINE_OBJECT(CameraController, engine::Component)

 public:
  // In world units per second, since Update multiplies it by the frame time.
  float m_cameraSpeed = 2;
  float m_zoomSpeed = 5;

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<CameraController>& c);
};

}  // namespace Kelmora
