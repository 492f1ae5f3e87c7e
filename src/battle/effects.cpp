/*
 * Drives the battle's visual effects: skeleton playback, masks, layer syncing, beams, rotations,
 * camera shake, the speed comparison, the health bar and the ring pieces. Most components stand
 * alone and recompute their output from their fields on each Update. CamShake and RingPiece are
 * instead started by a call and then count down over the following updates, and SpeedCompare
 * counts down to its own removal. Components that cache a renderer or property ID do so in Awake,
 * which has to run before their Update.
 */
#include "battle/effects.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_util.h"
#include "battle/card_animators.h"
#include "battle/skeleton.h"
#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/graphics/shader.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EffectController, "Kelmora.EffectController")
ENGINE_DEFINE_TYPE(EffectMask, "Kelmora.EffectMask")
ENGINE_DEFINE_TYPE(SyncEffectLayer, "Kelmora.SyncEffectLayer")
ENGINE_DEFINE_TYPE(SortingOrderSetter, "Kelmora.SortingOrderSetter")
ENGINE_DEFINE_TYPE(TrailCutter, "Kelmora.TrailCutter")
ENGINE_DEFINE_TYPE(Beam, "Kelmora.Beam")
ENGINE_DEFINE_TYPE(SpeedLine, "Kelmora.SpeedLine")
ENGINE_DEFINE_TYPE(RingAutoRotation, "Kelmora.RingAutoRotation")
ENGINE_DEFINE_TYPE(RotatePingPong, "Kelmora.RotatePingPong")
ENGINE_DEFINE_TYPE(SpriteAnimation, "Kelmora.SpriteAnimation")
ENGINE_DEFINE_TYPE(CamShake, "Kelmora.CamShake")
ENGINE_DEFINE_TYPE(SpeedCompare, "Kelmora.SpeedCompare")
ENGINE_DEFINE_TYPE(DualHPBar, "Kelmora.DualHPBar")
ENGINE_DEFINE_TYPE(BoxColliderAdjust, "Kelmora.BoxColliderAdjust")

namespace {
// The frame time is narrowed to float here, for the float fields that use it.
float FrameDt(const engine::Component& c) { return static_cast<float>(c.world().time().deltaTime); }
}  // namespace

// --- EffectController ---

void EffectController::Awake() {
  auto* effect = battle::ChildNamed(gameObject(), "effect");
  if (!effect) {
    engine::Log::Error("EFFECT IS NULL: " + gameObject()->name());
    return;
  }
  // A missing child is logged and leaves sa unset; the play methods then fall back to Duration.
  sa = SkeletonComponent(effect);
}

float EffectController::SkeletonPlayAnimation(const std::string& name, bool isloop) {
  auto* skeleton = AsSkeleton(sa.get());
  if (!skeleton) return Duration;
  skeleton->SetAnimation(0, name, isloop);
  // The result is the time a caller should allow for the effect: an animation of 1.2 seconds with
  // a Duration of 2 gives 2, and one of 3 seconds gives 3.
  return std::max(skeleton->AnimationDuration(name), Duration);
}

float EffectController::Play() {
  auto* skeleton = AsSkeleton(sa.get());
  return skeleton ? SkeletonPlayAnimation(skeleton->ConfiguredAnimation(), IsLoop) : Duration;
}

void EffectController::MarkedAsInPool(bool flag) {
  // The audio handler belongs to a later layer: reached by its registered name.
  auto* effect = battle::ChildNamed(gameObject(), "effect");
  auto* handler = effect ? effect->GetComponent("AudioHandler") : nullptr;
  if (!handler) return;
  // The field is set through reflection, so this code needs no header of the handler. A handler
  // without such a field, or with one that has no setter, is left alone.
  if (const auto* field = handler->GetType().FindField("MarkedAsInPool"); field && field->set)
    field->set(handler, engine::Value(flag));
}

void EffectController::Reflect(engine::ClassBuilder<EffectController>& c) {
  c.Field("sa", &EffectController::sa);
  c.Field("IsLoop", &EffectController::IsLoop);
  c.Field("Duration", &EffectController::Duration);
  c.Method("MarkedAsInPool", &EffectController::MarkedAsInPool);
  c.Method("Play", &EffectController::Play);
  c.Method("SkeletonPlayAnimation", &EffectController::SkeletonPlayAnimation);
}

// --- EffectMask ---

void EffectMask::SetMaskBorder(engine::Object* scroll) {
  // Scripts may pass either a game object or one of its components; both lead to the same
  // RectTransform.
  engine::GameObject* go = engine::Cast<engine::GameObject>(scroll);
  if (!go)
    if (auto* c = engine::Cast<engine::Component>(scroll)) go = c->gameObject();
  auto* rect = go ? go->GetComponent<engine::RectTransform>() : nullptr;
  auto* r = GetComponent<engine::SpriteRenderer>();
  if (!rect || !r) return;
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);  // bottom-left, top-left, top-right, bottom-right
  engine::MaterialPropertyBlock block;
  // The current block is read first, so properties already set on the renderer survive when the
  // block is written back.
  r->GetPropertyBlock(block);
  // Two opposite corners describe the whole rectangle, which holds as long as it is not rotated or
  // mirrored in the world.
  block.SetFloat(engine::Shader::PropertyToID("_MinX"), corners[0].x);
  block.SetFloat(engine::Shader::PropertyToID("_MinY"), corners[0].y);
  block.SetFloat(engine::Shader::PropertyToID("_MaxX"), corners[2].x);
  block.SetFloat(engine::Shader::PropertyToID("_MaxY"), corners[2].y);
  r->SetPropertyBlock(&block);
}

void EffectMask::Reflect(engine::ClassBuilder<EffectMask>& c) {
  c.Method("SetMaskBorder", &EffectMask::SetMaskBorder);
}

// --- SyncEffectLayer, SortingOrderSetter ---

void SyncEffectLayer::Update() {
  if (!Spr) return;
  int layer = Spr->sortingLayerID(), order = Spr->sortingOrder;
  // Nothing is written while the source is unchanged. A child added later is therefore brought
  // into line only when the layer or order of Spr changes again.
  if (layer == last_layer && order == last_order) return;
  auto apply = [&](engine::GameObject* go) {
    if (auto* r = go->GetComponent<engine::SpriteRenderer>()) {
      r->sortingLayerName = Spr->sortingLayerName;
      r->sortingOrder = order;
    }
  };
  for (auto* child : battle::Children(gameObject())) apply(child);
  apply(gameObject());
  last_layer = layer;
  last_order = order;
}

void SyncEffectLayer::Reflect(engine::ClassBuilder<SyncEffectLayer>& c) {
  c.Field("Spr", &SyncEffectLayer::Spr);
  c.Field("last_layer", &SyncEffectLayer::last_layer);
  c.Field("last_order", &SyncEffectLayer::last_order);
}

void SortingOrderSetter::Reflect(engine::ClassBuilder<SortingOrderSetter>& c) {
  c.Field("Order", &SortingOrderSetter::Order);
  c.Field("Renderer", &SortingOrderSetter::Renderer);
}

// --- Beam, SpeedLine ---

void Beam::Update() {
  if (!Tail) return;
  engine::Vector3 a = transform()->position(), b = Tail->transform()->position();
  engine::Vector3 d = b - a;
  // The factor turns radians into degrees. From (0, 0) to (3, 4) the angle is about 53.13 degrees
  // and the length set below is 5.
  float angle = std::atan2(d.y, d.x) * 57.29578f;
  if (BeamEntity) {
    auto* line = BeamEntity.get();
    // The sliced mode lets size stretch the sprite to the beam's length without scaling the
    // transform; the height is kept.
    line->drawMode = engine::SpriteDrawMode::Sliced;
    line->size = {std::sqrt(d.x * d.x + d.y * d.y), line->size.y};
    // The line is placed halfway between the two ends. It has to be a different object from this
    // one, because moving it would otherwise shift the starting point on each update.
    line->transform()->set_position(a + d * 0.5f);
    line->transform()->set_rotation(engine::Quaternion::Euler({0, 0, angle}));
  }
  if (Offshoot) Offshoot->transform()->set_rotation(engine::Quaternion::Euler({0, 0, angle}));
}

void Beam::Reflect(engine::ClassBuilder<Beam>& c) {
  c.Field("BeamEntity", &Beam::BeamEntity);
  c.Field("Offshoot", &Beam::Offshoot);
  c.Field("Tail", &Beam::Tail);
}

void SpeedLine::Awake() {
  _renderer = GetComponent<engine::SpriteRenderer>();
  Speed_PropID = engine::Shader::PropertyToID("_ScrollingSpeed");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
}

void SpeedLine::Update() {
  if (_renderer) _renderer->material()->SetFloat(Speed_PropID, Speed);
}

void SpeedLine::Reflect(engine::ClassBuilder<SpeedLine>& c) {
  c.Field("_renderer", &SpeedLine::_renderer);
  c.Field("prop", &SpeedLine::prop);
  c.Field("Speed_PropID", &SpeedLine::Speed_PropID);
  c.Field("Speed", &SpeedLine::Speed);
}

// --- Rotations, frame animation ---

void RingAutoRotation::Update() {
  float a = FrameDt(*this) * _Rotation_Delta;
  // The turns are applied one after the other, so the second goes about the X axis as already
  // tilted by the first. Swapping them gives a different path.
  RotateLocal(transform(), {0, a, 0});
  RotateLocal(transform(), {a, 0, 0});
}

void RingAutoRotation::Reflect(engine::ClassBuilder<RingAutoRotation>& c) {
  c.Field("_Rotation_Delta", &RingAutoRotation::_Rotation_Delta);
}

void RotatePingPong::Start() {
  // The swing is centred on the starting angle: at 30 degrees with a Rotation of 20 it runs from
  // 10 to 50. Update begins from the world clock, not from the starting angle, so the object may
  // jump on its first update.
  float a = transform()->localEulerAngles().y;
  _startAngle = a - Rotation;
  _endAngle = a + Rotation;
}

void RotatePingPong::Update() {
  float t = static_cast<float>(world().time().time) * Speed;
  // Speed is in degrees per second here, and the X and Z angles are forced to 0.
  transform()->set_localEulerAngles({0, _startAngle + battle::PingPong(t, _endAngle - _startAngle), 0});
}

void RotatePingPong::Reflect(engine::ClassBuilder<RotatePingPong>& c) {
  c.Field("Rotation", &RotatePingPong::Rotation);
  c.Field("Speed", &RotatePingPong::Speed);
  c.Field("_startAngle", &RotatePingPong::_startAngle);
  c.Field("_endAngle", &RotatePingPong::_endAngle);
}

void SpriteAnimation::Start() {
  auto* a = GetComponent<engine::Animation>();
  if (!a || a->Clips.empty()) return;
  // Only the first clip is set to loop at normal speed, and it is the one played.
  if (auto* s = a->GetState(a->Clips.front())) {
    s->loop = true;
    s->speed = 1;
  }
  a->Play(a->Clips.front());
}

// --- CamShake ---

void CamShake::Play(float timer, float force, float delay) {
  // Duration is the remaining time and is used up by Update. Calling Play during a shake restarts
  // the time and force but keeps m_oldOffset, so the next update can still take the last offset
  // back.
  Duration = timer;
  Timer = timer;
  Force = force;
  Delay = delay;
  m_isShaking = true;
}

void CamShake::Update() {
  if (!m_isShaking) return;
  // The end is handled one update after the time runs out: 0.05 seconds at 0.02 per frame gives
  // three shaken frames and a fourth that restores. The position is set outright, so
  // m_initialPosition must hold the resting place by then.
  if (Duration <= 0) {
    Duration = 0;
    m_isShaking = false;
    m_oldOffset = {0, 0, 0};
    transform()->set_position(m_initialPosition);
    return;
  }
  // The force changes once per update, not per second, so its course depends on the number of
  // frames.
  Force /= kDecay;
  engine::Vector3 r{battle::RandomRange(-Force, Force), battle::RandomRange(-Force, Force), 0};
  // Taking back the previous offset before adding the new one keeps the offsets from piling up and
  // preserves movement that came from elsewhere.
  transform()->set_position(transform()->position() - m_oldOffset + r);
  m_oldOffset = r;
  Duration -= FrameDt(*this);
}

void CamShake::Reflect(engine::ClassBuilder<CamShake>& c) {
  c.Field("Duration", &CamShake::Duration);
  c.Field("Timer", &CamShake::Timer);
  c.Field("Force", &CamShake::Force);
  c.Field("Delay", &CamShake::Delay);
  c.Field("m_isShaking", &CamShake::m_isShaking);
  c.Field("m_oldOffset", &CamShake::m_oldOffset);
  c.Field("m_initialPosition", &CamShake::m_initialPosition);
}

// --- SpeedCompare, DualHPBar ---

void SpeedCompare::Init(int ally_speed, int enemy_speed, bool need_show_slash, float threshold) {
  if (AllyText) AllyText->text = std::to_string(ally_speed);
  if (EnemyText) EnemyText->text = std::to_string(enemy_speed);
  auto* animator = GetComponent<engine::Animator>();
  // Single precision, as the threshold: 120 / 100 reaches 1.2.
  float ratio = static_cast<float>(ally_speed) / static_cast<float>(enemy_speed);
  // The ratio is ally over enemy, so with a threshold above 1 only a faster ally gets the slash.
  // This branch returns early and leaves both first-attack markers in the state they had.
  if (ratio >= threshold && need_show_slash) {
    if (Slash) Slash->SetActive(true);
    if (animator) animator->Play("slash");
    return;
  }
  if (animator) animator->Play("atk_first");
  // A tie counts for the ally: 100 against 100 shows the ally's marker and hides the enemy's.
  bool ally_first = ally_speed >= enemy_speed;
  if (AllyAtkFirst) AllyAtkFirst->SetActive(ally_first);
  if (EnemyAtkFirst) EnemyAtkFirst->SetActive(!ally_first);
}

void SpeedCompare::Update() {
  // Duration is the remaining lifetime, and the whole game object goes when it runs out, not just
  // this component.
  Duration -= FrameDt(*this);
  if (Duration <= 0) world().Destroy(gameObject());
}

void SpeedCompare::Reflect(engine::ClassBuilder<SpeedCompare>& c) {
  c.Field("AllyText", &SpeedCompare::AllyText);
  c.Field("EnemyText", &SpeedCompare::EnemyText);
  c.Field("AllyAtkFirst", &SpeedCompare::AllyAtkFirst);
  c.Field("EnemyAtkFirst", &SpeedCompare::EnemyAtkFirst);
  c.Field("Slash", &SpeedCompare::Slash);
  c.Field("Duration", &SpeedCompare::Duration);
  c.Method("Init", &SpeedCompare::Init);
}

// The percentage is a fraction, with 1 giving the ally the full width. With MinX -100, MaxX 300
// and 0.25, the separator stands at 0, the ally's right offset is 100 and the enemy's width value
// is 300. Values outside 0 to 1 are not clamped.
void DualHPBar::Slide(float percentage) {
  const float w = MaxX - MinX;
  if (Sep) {
    auto p = Sep->transform()->localPosition();
    Sep->transform()->set_localPosition({MinX + w * percentage, p.y, 0});
  }
  if (AllyHPBar)
    if (auto* r = AllyHPBar->rectTransform()) r->set_offsetMax({percentage * w, r->offsetMax().y});
  if (EnemyHPBar)
    if (auto* r = EnemyHPBar->rectTransform()) r->set_sizeDelta({(1 - percentage) * w, r->sizeDelta().y});
  engine::Log::InfoF("PERCENTAGE {} {}", percentage, w);
}

void DualHPBar::Reflect(engine::ClassBuilder<DualHPBar>& c) {
  c.Field("AllyHPBar", &DualHPBar::AllyHPBar);
  c.Field("EnemyHPBar", &DualHPBar::EnemyHPBar);
  c.Field("Sep", &DualHPBar::Sep);
  c.Field("MinX", &DualHPBar::MinX);
  c.Field("MaxX", &DualHPBar::MaxX);
  c.Method("Slide", &DualHPBar::Slide);
}

// --- BoxColliderAdjust ---

void BoxColliderAdjust::Awake() {
  boxCollider2D = GetComponent<engine::BoxCollider2D>();
  uiRect = GetComponent<engine::RectTransform>();
}

void BoxColliderAdjust::Update() {
  if (!boxCollider2D || !uiRect) return;
  engine::Rect r = uiRect->rect();
  boxCollider2D->size = {r.width, r.height};
  // The rect is measured from its pivot, so the centre needs an offset: a 100 by 40 rect with its
  // pivot at the lower left gives (50, 20), and a centred pivot gives (0, 0).
  boxCollider2D->offset = {r.x + r.width / 2, r.y + r.height / 2};
}

void BoxColliderAdjust::Reflect(engine::ClassBuilder<BoxColliderAdjust>& c) {
  c.Field("boxCollider2D", &BoxColliderAdjust::boxCollider2D);
  c.Field("uiRect", &BoxColliderAdjust::uiRect);
}

}  // namespace Kelmora

// --- RingPiece ---

ENGINE_DEFINE_TYPE(RingPiece, "RingPiece")

void RingPiece::Awake() {
  _Renderer = GetComponent<engine::SpriteRenderer>();
  WhiteProgress_PropID = engine::Shader::PropertyToID("_White");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
  // Starting from the renderer's own properties keeps them in place when Update writes this block
  // back.
  if (_Renderer) _Renderer->GetPropertyBlock(*prop);
}

void RingPiece::Show(bool flag) {
  if (_Renderer) _Renderer->color.a = flag ? 1.0f : 0.0f;
}

void RingPiece::TurnWhite(float duration) {
  // Setting _Current above zero is what starts Update working. The piece begins fully transparent
  // and fades in from there.
  _Duration = _Current = duration;
  Finished = false;
  if (_Renderer) _Renderer->color.a = 0;
}

void RingPiece::Update() {
  // Zero marks an idle piece, so alpha set through Show stays as it is until TurnWhite is called.
  if (_Current <= 0) return;
  _Current -= static_cast<float>(world().time().deltaTime);
  if (_Current < 0) {
    _Current = 0;
    Finished = true;
  }
  // d is the share of time left and runs from 1 down to 0, so the alpha rises as it falls.
  const float d = _Duration > 0 ? _Current / _Duration : 0;
  if (_Renderer) _Renderer->color.a = 1 - d;
  // White rises over the first 30 percent of the time and fades over the rest. With a duration of
  // 2 seconds it peaks after 0.6, when alpha is 0.3; after 1.3 seconds d is 0.35, white 0.5 and
  // alpha 0.65.
  const float white = d > 0.7f ? 1 - (d - 0.7f) / 0.3f : d / 0.7f;
  prop->SetFloat(WhiteProgress_PropID, white);
  if (_Renderer) _Renderer->SetPropertyBlock(prop.get());
}

void RingPiece::Reflect(engine::ClassBuilder<RingPiece>& c) {
  c.Field("Finished", &RingPiece::Finished);
  c.Method("Show", &RingPiece::Show);
  c.Method("TurnWhite", &RingPiece::TurnWhite);
}
