/*
 * Declares the components behind character effects. The gold, unreal and white tints share one
 * shape: Awake prepares the component's own property block, then Activate and DeActivate switch
 * the tint, which lets one template in AvatarController drive them all. Gold and unreal change at
 * once, while white fades over several updates. The other classes work independently of the tints
 * and of one another.
 */
#pragma once
// Tints of an avatar's renderer through its own property block (the shared material stays
// untouched), the breathing armour glow, the bobbing character and the dungeon walker.
#include <memory>

#include "engine/core/component.h"
#include "engine/graphics/render_model.h"
#include "engine/nav/nav_mesh_agent.h"

namespace Kelmora {

class AvatarGoldFX : public engine::Component {
  ENGINE_OBJECT(AvatarGoldFX, engine::Component)

 public:
  std::shared_ptr<engine::Material> tempMaterial, defaultMaterial;
  engine::Handle<engine::SpriteRenderer> meshRenderer;
  int GoldProgress_PropID = -1, GoldEnabled_PropID = -1;
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  void Activate(float duration);
  void DeActivate(float duration);
  void Awake() override;
  static void Reflect(engine::ClassBuilder<AvatarGoldFX>& c);
};

class AvatarUnrealFX : public engine::Component {
  ENGINE_OBJECT(AvatarUnrealFX, engine::Component)

 public:
  std::shared_ptr<engine::Material> tempMaterial, defaultMaterial;
  engine::Handle<engine::SpriteRenderer> meshRenderer;
  int GoldUnreal_PropID = -1;
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  void Activate(float duration);
  void DeActivate(float duration);
  void Awake() override;
  static void Reflect(engine::ClassBuilder<AvatarUnrealFX>& c);
};

class AvatarWhiteFX : public engine::Component {
  ENGINE_OBJECT(AvatarWhiteFX, engine::Component)

 public:
  engine::Handle<engine::SpriteRenderer> meshRenderer;
  int WhitePropID = -1;
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  // Time since the fade began; its share of Duration gives the tint strength.
  float Current = 0;
  float Duration = -1;  // -1: idle
  bool IsTurningWhite = false;
  void Activate(float duration) { Begin(true, duration); }
  void DeActivate(float duration) { Begin(false, duration); }
  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<AvatarWhiteFX>& c);

 private:
  void Begin(bool white, float duration);
  void Apply(float white);
};

class Character : public engine::Component {
  ENGINE_OBJECT(Character, engine::Component)

 public:
  engine::Rect Bounds;
  // Found by name in Start; while it is null, ShowBounds does nothing.
  engine::Handle<engine::GameObject> Choose;
  void ShowBounds(bool active);
  void Start() override;
  static void Reflect(engine::ClassBuilder<Character>& c);
};

class CharacterAnimation : public engine::Component {
  ENGINE_OBJECT(CharacterAnimation, engine::Component)

 public:
  // Plays on track 0 and returns how long the clip takes at the given scale, or 0 without a
  // skeleton.
  float Play(const std::string& name, float timeScale, bool loop);
  static void Reflect(engine::ClassBuilder<CharacterAnimation>& c);
};

class CharacterFloating : public engine::Component {
  ENGINE_OBJECT(CharacterFloating, engine::Component)

 public:
  // Duration covers one direction only, so a full bob takes twice as long: two seconds with these
  // defaults.
  float Duration = 1, CurrentTime = 0, Speed = 0.125f;
  bool IsPing = true;
  void Update() override;
  static void Reflect(engine::ClassBuilder<CharacterFloating>& c);
};

class MithrilShield : public engine::Component {
  ENGINE_OBJECT(MithrilShield, engine::Component)

 public:
  // The object whose renderer glows. It must be set before Start, which looks up the renderer
  // once.
  engine::Handle<engine::GameObject> Entity;
  bool _BreatheFlag = false;
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  int _Glow_PropID = -1;
  engine::Handle<engine::SpriteRenderer> _SpriteRenderer;
  engine::Handle<engine::GameObject> _Glow;
  // Length of one full breath, out and back in. At zero or below, Update leaves the glow at its
  // last value.
  float _BreatheDuration = 6;
  float _CurrentTime = 0;
  // Breathing picks up where Glow interrupted it, since _CurrentTime is not reset.
  void BreatheGlow() { _BreatheFlag = true; }
  void Hold(bool flag);
  void Glow(bool flag);
  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<MithrilShield>& c);

 private:
  // Needs the block and property id prepared in Start.
  void SetGlow(float v);
};

class MoveBounding : public engine::Component {
  ENGINE_OBJECT(MoveBounding, engine::Component)

 public:
  // True before the first Move and again after arrival; Update sends nothing while it is set.
  bool _NotMoving = true;
  engine::Handle<engine::NavMeshAgent> _Agent;
  engine::Vector3 Destination{0, 0, 0};
  int ID = 0;
  // The xy distance under which the walker has arrived.
  static constexpr float kArrival = 0.001f;
  // The radius is kept by the agent: until Start has found one, reading gives 0 and setting has no
  // effect.
  float Radius() const { return _Agent ? _Agent->radius : 0; }
  void SetRadius(float r) {
    if (_Agent) _Agent->radius = r;
  }
  // The id is the only value sent with the arrival event, so it has to be set before the walker
  // arrives.
  void Init(int id) { ID = id; }
  void Move(engine::Vector3 pos);
  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<MoveBounding>& c);
};

}  // namespace Kelmora
