/*
 * Runs shader tints and simple motion for characters. The tints and the shield glow look up their
 * shader property ids and create a property block in Awake or Start, then push single floats
 * through ApplyBlock; that setup has to come first, since the block is dereferenced. The white
 * fade, the breathing glow and the floating motion advance by the frame's delta time in Update.
 * MoveBounding leaves the walking to a nav agent and reports arrival as an event.
 */
#include "battle/avatar_fx.h"

#include <cmath>

#include "battle/battle_util.h"
#include "battle/skeleton.h"
#include "engine/core/world.h"
#include "engine/graphics/shader.h"
#include "host/event_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AvatarGoldFX, "Kelmora.AvatarGoldFX")
ENGINE_DEFINE_TYPE(AvatarUnrealFX, "Kelmora.AvatarUnrealFX")
ENGINE_DEFINE_TYPE(AvatarWhiteFX, "Kelmora.AvatarWhiteFX")
ENGINE_DEFINE_TYPE(Character, "Kelmora.Character")
ENGINE_DEFINE_TYPE(CharacterAnimation, "Kelmora.CharacterAnimation")
ENGINE_DEFINE_TYPE(CharacterFloating, "Kelmora.CharacterFloating")
ENGINE_DEFINE_TYPE(MithrilShield, "Kelmora.MithrilShield")
ENGINE_DEFINE_TYPE(MoveBounding, "Kelmora.MoveBounding")

using engine::Shader;

namespace {
// Writes one float into the block and hands the block to the renderer.
void ApplyBlock(engine::SpriteRenderer* r, engine::MaterialPropertyBlock& block, int id, float v) {
  block.SetFloat(id, v);
  // The whole block is handed over after a change, so values set in it earlier go along with the
  // new one.
  if (r) r->SetPropertyBlock(&block);
}
float Dt(const engine::Component& c) { return static_cast<float>(c.world().time().deltaTime); }
}  // namespace

void AvatarGoldFX::Awake() {
  meshRenderer = GetComponent<engine::SpriteRenderer>();
  defaultMaterial = meshRenderer ? meshRenderer->sharedMaterial() : nullptr;
  GoldProgress_PropID = Shader::PropertyToID("_GoldProgress");
  GoldEnabled_PropID = Shader::PropertyToID("_ShowGold");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
}
// The tint switches at once; the unused duration keeps the signature that AvatarController::Turn
// calls on its effects.
void AvatarGoldFX::Activate(float) { ApplyBlock(meshRenderer.get(), *prop, GoldEnabled_PropID, 1); }
void AvatarGoldFX::DeActivate(float) { ApplyBlock(meshRenderer.get(), *prop, GoldEnabled_PropID, 0); }
void AvatarGoldFX::Reflect(engine::ClassBuilder<AvatarGoldFX>& c) {
  c.Field("tempMaterial", &AvatarGoldFX::tempMaterial);
  c.Field("defaultMaterial", &AvatarGoldFX::defaultMaterial);
  c.Field("meshRenderer", &AvatarGoldFX::meshRenderer);
  c.Field("GoldProgress_PropID", &AvatarGoldFX::GoldProgress_PropID);
  c.Field("GoldEnabled_PropID", &AvatarGoldFX::GoldEnabled_PropID);
  c.Field("prop", &AvatarGoldFX::prop);
  c.Method("Awake", &AvatarGoldFX::Awake);
  c.Method("Activate", &AvatarGoldFX::Activate);
  c.Method("DeActivate", &AvatarGoldFX::DeActivate);
}

void AvatarUnrealFX::Awake() {
  meshRenderer = GetComponent<engine::SpriteRenderer>();
  defaultMaterial = meshRenderer ? meshRenderer->sharedMaterial() : nullptr;
  GoldUnreal_PropID = Shader::PropertyToID("_Transparency");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
}
// 0.5 is the value while the effect is on; DeActivate writes 1 as the resting value.
void AvatarUnrealFX::Activate(float) { ApplyBlock(meshRenderer.get(), *prop, GoldUnreal_PropID, 0.5f); }
void AvatarUnrealFX::DeActivate(float) { ApplyBlock(meshRenderer.get(), *prop, GoldUnreal_PropID, 1); }
void AvatarUnrealFX::Reflect(engine::ClassBuilder<AvatarUnrealFX>& c) {
  c.Field("tempMaterial", &AvatarUnrealFX::tempMaterial);
  c.Field("defaultMaterial", &AvatarUnrealFX::defaultMaterial);
  c.Field("meshRenderer", &AvatarUnrealFX::meshRenderer);
  c.Field("GoldUnreal_PropID", &AvatarUnrealFX::GoldUnreal_PropID);
  c.Field("prop", &AvatarUnrealFX::prop);
}

void AvatarWhiteFX::Awake() {
  meshRenderer = GetComponent<engine::SpriteRenderer>();
  WhitePropID = Shader::PropertyToID("_White");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
  Duration = -1;
}

void AvatarWhiteFX::Apply(float white) { ApplyBlock(meshRenderer.get(), *prop, WhitePropID, white); }

// Writes the fade's first value at once instead of waiting for the next Update. A zero or negative
// duration jumps to the end value and stays idle, which also keeps Update from dividing by zero. A
// call during a running fade starts over from 0 or 1, not from the tint reached so far.
void AvatarWhiteFX::Begin(bool white, float duration) {
  IsTurningWhite = white;
  Current = 0;
  if (duration <= 0) {
    Duration = -1;
    Apply(white ? 1.0f : 0.0f);
    return;
  }
  Duration = duration;
  Apply(white ? 0.0f : 1.0f);
}

void AvatarWhiteFX::Update() {
  // Comparing floats with == works here because -1 is a marker that is stored exactly, not
  // computed.
  if (Duration == -1) return;
  if (Duration > Current) {
    Current += Dt(*this);
    // With Duration 2 and Current 0.5 this writes 0.25 when turning white and 0.75 when turning
    // back.
    Apply(IsTurningWhite ? Current / Duration : 1 - Current / Duration);
  } else {
    Duration = -1;
  }
}

void AvatarWhiteFX::Reflect(engine::ClassBuilder<AvatarWhiteFX>& c) {
  c.Field("meshRenderer", &AvatarWhiteFX::meshRenderer);
  c.Field("WhitePropID", &AvatarWhiteFX::WhitePropID);
  c.Field("prop", &AvatarWhiteFX::prop);
  c.Field("Current", &AvatarWhiteFX::Current);
  c.Field("Duration", &AvatarWhiteFX::Duration);
  c.Field("IsTurningWhite", &AvatarWhiteFX::IsTurningWhite);
}

void Character::Start() { Choose = battle::ChildNamed(gameObject(), "Choose"); }
void Character::ShowBounds(bool active) {
  if (Choose) Choose->SetActive(active);
}
void Character::Reflect(engine::ClassBuilder<Character>& c) {
  c.Property(
      "Bounds",
      [](Character& ch) {
        return std::vector<float>{ch.Bounds.x, ch.Bounds.y, ch.Bounds.width, ch.Bounds.height};
      },
      [](Character& ch, std::vector<float> b) {
        // Pads a short list with zeros and cuts a long one, so the four reads stay in range: {1,
        // 2} becomes x 1, y 2, width 0, height 0.
        b.resize(4, 0);
        ch.Bounds = {b[0], b[1], b[2], b[3]};
      });
  c.Field("Choose", &Character::Choose);
  c.Method("ShowBounds", &Character::ShowBounds);
}

float CharacterAnimation::Play(const std::string& name, float timeScale, bool loop) {
  auto* skeleton = FindSkeleton(gameObject());
  if (!skeleton) return 0;
  skeleton->SetAnimation(0, name, loop);
  skeleton->SetTimeScale(timeScale);
  // An unknown name or a zero time scale gives 0, the latter to avoid dividing by zero. Otherwise
  // a clip of length 3 at scale 2 returns 1.5.
  if (!skeleton->HasAnimation(name) || timeScale == 0) return 0;
  return skeleton->AnimationDuration(name) / timeScale;
}
void CharacterAnimation::Reflect(engine::ClassBuilder<CharacterAnimation>& c) {
  c.Method("Play", &CharacterAnimation::Play);
}

void CharacterFloating::Update() {
  float dt = Dt(*this);
  CurrentTime += dt;
  auto p = transform()->localPosition();
  // Moves relative to the current position, so no base height is stored. With the defaults it
  // rises about 0.125 in one second and sinks about as much in the next.
  p.y += IsPing ? Speed * dt : -Speed * dt;
  transform()->set_localPosition(p);
  if (CurrentTime >= Duration) {
    CurrentTime = 0;
    IsPing = !IsPing;
  }
}
void CharacterFloating::Reflect(engine::ClassBuilder<CharacterFloating>& c) {
  c.Field("Duration", &CharacterFloating::Duration);
  c.Field("CurrentTime", &CharacterFloating::CurrentTime);
  c.Field("Speed", &CharacterFloating::Speed);
  c.Field("IsPing", &CharacterFloating::IsPing);
}

void MithrilShield::Start() {
  _SpriteRenderer = Entity ? Entity->GetComponent<engine::SpriteRenderer>() : nullptr;
  _Glow_PropID = Shader::PropertyToID("_Glow");
  prop = std::make_shared<engine::MaterialPropertyBlock>();
  // Starts from the renderer's present block, so that pushing _Glow later does not drop properties
  // already set there.
  if (_SpriteRenderer) _SpriteRenderer->GetPropertyBlock(*prop);
  _Glow = battle::ChildNamed(gameObject(), "glow");
  _BreatheFlag = true;
}

void MithrilShield::SetGlow(float v) { ApplyBlock(_SpriteRenderer.get(), *prop, _Glow_PropID, v); }

void MithrilShield::Update() {
  if (!_BreatheFlag || _BreatheDuration <= 0) return;
  _CurrentTime += Dt(*this);
  // p runs from 0 to 2 over one breath, taking the glow from 1 down to 0 and back. With a duration
  // of 6, time 0 gives 1, 1.5 gives 0.5, 3 gives 0 and 6 gives 1.
  float p = 2 * _CurrentTime / _BreatheDuration;
  SetGlow(p < 1 ? 1 - p : p - 1);
  if (_CurrentTime > _BreatheDuration) _CurrentTime = 0;
}

void MithrilShield::Glow(bool flag) {
  // Breathing has to end first, or the next Update would overwrite the steady value.
  _BreatheFlag = false;
  if (prop) SetGlow(flag ? 1.0f : 0.0f);
}

void MithrilShield::Hold(bool flag) {
  // Only the child object is hidden while held; the shader glow on Entity carries on.
  if (_Glow) _Glow->SetActive(!flag);
}

void MithrilShield::Reflect(engine::ClassBuilder<MithrilShield>& c) {
  c.Field("Entity", &MithrilShield::Entity);
  c.Field("_BreatheDuration", &MithrilShield::_BreatheDuration);
  c.Method("BreatheGlow", &MithrilShield::BreatheGlow);
  c.Method("Hold", &MithrilShield::Hold);
  c.Method("Glow", &MithrilShield::Glow);
}

void MoveBounding::Start() { _Agent = GetComponent<engine::NavMeshAgent>(); }

void MoveBounding::Move(engine::Vector3 pos) {
  Destination = pos;
  // Arms the arrival check in Update, which sends one event and then waits for the next Move.
  _NotMoving = false;
  if (!_Agent) return;
  _Agent->set_enabled(true);
  _Agent->ResetPath();
  _Agent->SetDestination(pos);
}

void MoveBounding::Update() {
  if (_NotMoving || !_Agent) return;
  auto p = _Agent->position();
  // Only x and y count, so a difference in z does not delay arrival. Offsets of 0.0003 and 0.0004
  // give 0.0005, which is within kArrival.
  float dx = Destination.x - p.x, dy = Destination.y - p.y;
  if (std::sqrt(dx * dx + dy * dy) > kArrival) return;
  // Set before sending, so that if a handler calls Move during Send, the cleared flag is not
  // overwritten and the new walk is still tracked.
  _NotMoving = true;
  EventManager::Send("DUNGEON_CHARACTER_FINISHED", {ID});
}

void MoveBounding::Reflect(engine::ClassBuilder<MoveBounding>& c) {
  c.Field("_Agent", &MoveBounding::_Agent);
  c.Field("Destination", &MoveBounding::Destination);
  c.Field("ID", &MoveBounding::ID);
  // Registered through accessors because the value lives in the agent, not in this component.
  c.Property("Radius", &MoveBounding::Radius, &MoveBounding::SetRadius);
  c.Method("Start", &MoveBounding::Start);
  c.Method("Init", &MoveBounding::Init);
  c.Method("Move", &MoveBounding::Move);
  c.Method("Update", &MoveBounding::Update);
}

}  // namespace Kelmora
