#pragma once
// Background movement: texture-scrolled layers, the palace and the landscape that drive them,
// drifting clouds and floating pieces.
#include <random>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/material.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/event_system.h"

namespace Kelmora {

// A sprite layer whose shader offsets its texture by "_ScrollingSpeedX" / "_ScrollingSpeedY".
class ScrollMove : public engine::Component {
  ENGINE_OBJECT(ScrollMove, engine::Component)

 public:
  engine::Handle<engine::SpriteRenderer> renderer;
  int _scrollX = 0, _scrollY = 0;
  // Accumulated offsets, kept within (-1, 1).
  float _speedX = 0, _speedY = 0;
  engine::MaterialPropertyBlock prop;

  void Move(float speedX_delta, float speedY_delta);
  void Stop() { _speedY = 0; }

  void Awake() override;
  static void Reflect(engine::ClassBuilder<ScrollMove>& c);
};

class PalaceController : public engine::Component {
  ENGINE_OBJECT(PalaceController, engine::Component)

 public:
  engine::Handle<ScrollMove> Wall, Path, Foreground;
  engine::Handle<engine::GameObject> Sphere;
  // 0..2: offset speeds of the three layers per second; 3.y: the sphere's turn in degrees per frame.
  std::vector<engine::Vector3> Speed;
  bool RollStart = false;
  static constexpr float _OneScreenDuration = 13.34f / 12;
  static float OneScreenDuration() { return _OneScreenDuration; }

  void Update() override;
  static void Reflect(engine::ClassBuilder<PalaceController>& c);
};

class LandScapeTrack;

class LandScapeController : public engine::Component {
  ENGINE_OBJECT(LandScapeController, engine::Component)

 public:
  std::vector<engine::Handle<LandScapeTrack>> SubScenes;
  std::vector<engine::Vector3> Speed;
  bool RollStart = false;
  static inline float LoopLength = 40.02f;
  static inline float _OneScreenDuration = 13.34f / 12;
  static float OneScreenDuration() { return _OneScreenDuration; }

  void Update() override;
  static void Reflect(engine::ClassBuilder<LandScapeController>& c);
};

// A track of two halves that leapfrog each other.
class LandScapeTrack : public engine::Component {
  ENGINE_OBJECT(LandScapeTrack, engine::Component)

 public:
  engine::Handle<engine::GameObject> Scene1, Scene2, Current;
  engine::Vector3 StartPos;
  float distance = LandScapeController::LoopLength;

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<LandScapeTrack>& c);
};

class CloudMove : public engine::Component {
  ENGINE_OBJECT(CloudMove, engine::Component)

 public:
  float AppearRate = 0;  // percent chance per second
  float Speed = 0;
  bool IsMoving = false;
  engine::Vector3 OriginPos;
  float TimeCount = 0;

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<CloudMove>& c);

 private:
  std::mt19937 rng_{std::random_device{}()};
};

class PieceMove : public engine::Component {
  ENGINE_OBJECT(PieceMove, engine::Component)

 public:
  engine::Vector3 rotation_speed;
  engine::Vector2 move_dir{1, 1};
  float move_speed = 0.1f;
  engine::Handle<engine::BoxCollider2D> _bound;

  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<PieceMove>& c);

 private:
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace Kelmora
