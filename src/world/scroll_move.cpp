/*
 * Drives the moving backgrounds frame by frame. PalaceController feeds per-second speeds to its
 * ScrollMove layers, which turn them into shader offsets without moving the sprites.
 * LandScapeController really shifts its tracks, and each LandScapeTrack watches its own travel and
 * moves one of its halves ahead whenever a loop length has gone by. Both controllers stand still
 * until RollStart is set. CloudMove and PieceMove work alone, each with its own random generator.
 */
#include "world/scroll_move.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(ScrollMove, "Kelmora.ScrollMove")
ENGINE_DEFINE_TYPE(PalaceController, "Kelmora.PalaceController")
ENGINE_DEFINE_TYPE(LandScapeController, "Kelmora.LandScapeController")
ENGINE_DEFINE_TYPE(LandScapeTrack, "Kelmora.LandScapeTrack")
ENGINE_DEFINE_TYPE(CloudMove, "Kelmora.CloudMove")
ENGINE_DEFINE_TYPE(PieceMove, "Kelmora.PieceMove")

namespace {
float DeltaOf(const engine::Component& c) { return static_cast<float>(c.world().time().deltaTime); }

// A uniform point of the unit disc.
engine::Vector2 InsideUnitCircle(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1, 1);
  // Points in the square's corners are thrown away and drawn again, which keeps the spread even;
  // about 79% of draws (pi/4) pass.
  for (;;) {
    engine::Vector2 p{u(rng), u(rng)};
    if (p.x * p.x + p.y * p.y <= 1) return p;
  }
}
}  // namespace

void ScrollMove::Awake() {
  // A renderer assigned beforehand is kept; the one on this object is only the fallback.
  if (!renderer) renderer = GetComponent<engine::SpriteRenderer>();
  _scrollX = engine::Shader::PropertyToID("_ScrollingSpeedX");
  _scrollY = engine::Shader::PropertyToID("_ScrollingSpeedY");
  if (auto* r = renderer.get()) r->GetPropertyBlock(prop);
}

void ScrollMove::Move(float speedX_delta, float speedY_delta) {
  _speedX += speedX_delta;
  _speedY += speedY_delta;
  // Only the fraction is kept, sign included: 0.9 + 0.3 gives 0.2, and -1.2 gives -0.2. On a
  // repeating texture whole units make no visible difference, and small values keep float
  // precision over long runs.
  _speedX -= std::trunc(_speedX);
  _speedY -= std::trunc(_speedY);
  prop.SetFloat(_scrollX, _speedX);
  prop.SetFloat(_scrollY, _speedY);
  if (auto* r = renderer.get()) r->SetPropertyBlock(&prop);
}

void ScrollMove::Reflect(engine::ClassBuilder<ScrollMove>& c) {
  c.Method("Move", &ScrollMove::Move);
  c.Method("Stop", &ScrollMove::Stop);
}

void PalaceController::Update() {
  if (!RollStart) return;
  float dt = DeltaOf(*this);
  ScrollMove* layers[3] = {Wall.get(), Path.get(), Foreground.get()};
  // A Speed list shorter than three leaves the remaining layers still.
  for (size_t i = 0; i < 3 && i < Speed.size(); ++i)
    if (layers[i]) layers[i]->Move(Speed[i].x * dt, Speed[i].y * dt);
  if (auto* sphere = Sphere.get(); sphere && Speed.size() > 3) {
    auto e = sphere->transform()->localEulerAngles();
    // No frame time is applied, so the turn depends on the frame rate: 0.5 gives 30 degrees per
    // second at 60 frames.
    e.y += Speed[3].y;
    sphere->transform()->set_localEulerAngles(e);
  }
}

void PalaceController::Reflect(engine::ClassBuilder<PalaceController>& c) {
  c.Field("Wall", &PalaceController::Wall);
  c.Field("Path", &PalaceController::Path);
  c.Field("Foreground", &PalaceController::Foreground);
  c.Field("Sphere", &PalaceController::Sphere);
  c.Field("Speed", &PalaceController::Speed);
  c.Field("RollStart", &PalaceController::RollStart);
  c.Constant("_OneScreenDuration", engine::Value(_OneScreenDuration));
  c.StaticProperty("OneScreenDuration", &PalaceController::OneScreenDuration);
}

void LandScapeController::Update() {
  if (!RollStart) return;
  // A per-frame step against the target rate, as the scenes were tuned.
  int rate = world().time().targetFrameRate;
  // The rate cancels out when the target is met: at 60 the factor is -1/150 per frame, at 30 it is
  // -1/75, and both give -0.4 units per second for a speed of 1. Without a target rate, 30 is
  // assumed. Slower real frames slow the scene down.
  float f = rate > 0 ? static_cast<float>(rate) : 30.0f;
  for (size_t i = 0; i < SubScenes.size() && i < Speed.size(); ++i)
    if (auto* track = SubScenes[i].get()) track->transform()->Translate(Speed[i] * (-60.0f / (150.0f * f)));
}

void LandScapeController::Reflect(engine::ClassBuilder<LandScapeController>& c) {
  c.Field("SubScenes", &LandScapeController::SubScenes);
  c.Field("Speed", &LandScapeController::Speed);
  c.Field("RollStart", &LandScapeController::RollStart);
  c.StaticField("LoopLength", &LandScapeController::LoopLength);
  c.StaticField("_OneScreenDuration", &LandScapeController::_OneScreenDuration);
  c.StaticProperty("OneScreenDuration", &LandScapeController::OneScreenDuration);
}

void LandScapeTrack::Start() {
  Current = Scene1;
  StartPos = transform()->localPosition();
}

void LandScapeTrack::Update() {
  auto pos = transform()->localPosition();
  float d = pos.x - StartPos.x;
  // Travel counts towards negative x, so d is below zero while the track rolls.
  if (d >= -distance) return;
  // Carries the overshoot into the next lap so that errors do not add up. With distance 40.02 and
  // d = -40.1, the next lap is 39.94, ending at 80.04 in total, exactly two loops.
  distance = d + distance + LandScapeController::LoopLength;
  StartPos = pos;
  engine::GameObject* next = nullptr;
  if (Current.get() == Scene1.get())
    next = Scene2.get();
  else if (Current.get() == Scene2.get())
    next = Scene1.get();
  if (!next || !Current) return;
  auto p = next->transform()->localPosition();
  // The half that is not Current jumps two loop lengths, 80.04 by default, and then becomes
  // Current, so the halves take turns.
  p.x += 2 * LandScapeController::LoopLength;
  next->transform()->set_localPosition(p);
  Current = engine::Handle<engine::GameObject>(next);
}

void LandScapeTrack::Reflect(engine::ClassBuilder<LandScapeTrack>& c) {
  c.Field("Scene1", &LandScapeTrack::Scene1);
  c.Field("Scene2", &LandScapeTrack::Scene2);
  c.Field("Current", &LandScapeTrack::Current);
  c.Field("StartPos", &LandScapeTrack::StartPos);
  c.Field("distance", &LandScapeTrack::distance);
}

void CloudMove::Start() { OriginPos = transform()->position(); }

void CloudMove::Update() {
  float dt = DeltaOf(*this);
  if (IsMoving) {
    // A cloud starting left of zero drifts right, any other drifts left; at 30 units from the
    // centre it returns to its origin and waits.
    float dir = OriginPos.x < 0 ? 1.0f : -1.0f;
    transform()->Translate({dir * Speed * dt, 0, 0});
    if (std::fabs(transform()->position().x) >= 30) {
      IsMoving = false;
      transform()->set_position(OriginPos);
    }
    return;
  }
  TimeCount += dt;
  if (TimeCount < 1) return;
  // The timer stands still while the cloud moves, so at least a full second of waiting follows
  // each return.
  TimeCount = 0;
  int r = std::uniform_int_distribution<int>(1, 99)(rng_);
  // The roll is 1 to 99: a rate of 50 succeeds on 1 to 49, a rate of 1 or less never does, and one
  // above 99 always does.
  if (AppearRate > static_cast<float>(r)) {
    IsMoving = true;
    if (auto* sr = GetComponent<engine::SpriteRenderer>())
      sr->color.a = static_cast<float>(std::uniform_int_distribution<int>(140, 254)(rng_)) / 255.0f;
  }
}

void CloudMove::Reflect(engine::ClassBuilder<CloudMove>& c) {
  c.Field("AppearRate", &CloudMove::AppearRate);
  c.Field("Speed", &CloudMove::Speed);
  c.Field("IsMoving", &CloudMove::IsMoving);
}

void PieceMove::Start() {
  // Up to 10 degrees per second either way; this and move_dir replace values set before Start.
  rotation_speed = {0, 0, 10 * InsideUnitCircle(rng_).x};
  move_dir = InsideUnitCircle(rng_);
  float area = 0;
  if (auto* sr = GetComponent<engine::SpriteRenderer>()) {
    auto b = sr->LocalBounds();
    auto s = transform()->lossyScale();
    area = std::fabs(b.width * s.x * b.height * s.y);
  }
  // Bigger pieces drift more slowly: a move_speed of 0.1 becomes 0.025 at area 4, while at area
  // 0.25 the result 0.4 is capped to 0.2.
  move_speed = std::min(move_speed / area, 0.2f);
  engine::Log::Info("BIG_VALUE " + std::to_string(area));
}

void PieceMove::Update() {
  float dt = DeltaOf(*this);
  auto* t = transform();
  t->set_localEulerAngles(t->localEulerAngles() + rotation_speed * dt);
  t->Translate({move_dir.x * move_speed * dt, move_dir.y * move_speed * dt, 0});
  // The position after the step is tested, and a piece found outside turns straight back; without
  // a bound it drifts freely.
  if (auto* bound = _bound.get()) {
    auto p = t->position();
    if (!bound->OverlapPoint({p.x, p.y})) move_dir = {-move_dir.x, -move_dir.y};
  }
}

void PieceMove::Reflect(engine::ClassBuilder<PieceMove>& c) {
  c.Field("rotation_speed", &PieceMove::rotation_speed);
  c.Field("move_dir", &PieceMove::move_dir);
  c.Field("move_speed", &PieceMove::move_speed);
}

}  // namespace Kelmora
