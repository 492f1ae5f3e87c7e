/*
 * Declares small components that hang on battle objects and mostly do their work from the engine's
 * Awake, Start and Update calls, not by calling one another. What they act on, such as renderers,
 * texts and other objects, is held in handles that can be empty, so they are tested before use.
 * Each class also has a static Reflect that takes the class builder. Two behaviours are written
 * out here: a stored sorting order pushed to a renderer, and two shake presets that both end in
 * the same Play call.
 */
#pragma once
// Battle effects: skill effects, masks, layer following, beams, speed lines, ring pieces and
// rotations, the camera shake, the speed banner and the two-sided HP bar.
#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"

namespace Kelmora {

class EffectController : public engine::Component {
  ENGINE_OBJECT(EffectController, engine::Component)

 public:
  // Held as the base component type, so code that needs the animation's own members has to cast it
  // first.
  engine::Handle<engine::Component> sa;  // skeletal animation of the child "effect"
  bool IsLoop = false;
  float Duration = 0;
  void MarkedAsInPool(bool flag);
  float Play();
  float SkeletonPlayAnimation(const std::string& name, bool isloop);
  void Awake() override;
  static void Reflect(engine::ClassBuilder<EffectController>& c);
};

class EffectMask : public engine::Component {
  ENGINE_OBJECT(EffectMask, engine::Component)

 public:
  // `scroll`: the scroll view (its object or one of its components).
  void SetMaskBorder(engine::Object* scroll);
  static void Reflect(engine::ClassBuilder<EffectMask>& c);
};

class SyncEffectLayer : public engine::Component {
  ENGINE_OBJECT(SyncEffectLayer, engine::Component)

 public:
  engine::Handle<engine::SpriteRenderer> Spr;
  int last_layer = -1, last_order = -1;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SyncEffectLayer>& c);
};

class SortingOrderSetter : public engine::Component {
  ENGINE_OBJECT(SortingOrderSetter, engine::Component)

 public:
  int Order = 0;
  engine::Handle<engine::SpriteRenderer> Renderer;
  // Applies the order at once, so the renderer does not keep its old order until the first Update.
  void Start() override { Update(); }
  // Writes the order on every Update, so a change to Order shows on the next one, and a
  // sortingOrder set elsewhere on the same renderer is overwritten. Without a renderer nothing
  // happens.
  void Update() override {
    if (Renderer) Renderer->sortingOrder = Order;
  }
  static void Reflect(engine::ClassBuilder<SortingOrderSetter>& c);
};

// Clears the trail of a reused object. The engine has no trail renderer yet: nothing to clear.
class TrailCutter : public engine::Component {
  ENGINE_OBJECT(TrailCutter, engine::Component)

 public:
  static void Reflect(engine::ClassBuilder<TrailCutter>&) {}
};

// The beam's line runs from this object to `Tail`: a sliced sprite stretched between the two.
class Beam : public engine::Component {
  ENGINE_OBJECT(Beam, engine::Component)

 public:
  engine::Handle<engine::SpriteRenderer> BeamEntity;
  engine::Handle<engine::GameObject> Offshoot, Tail;
  void Update() override;
  static void Reflect(engine::ClassBuilder<Beam>& c);
};

class SpeedLine : public engine::Component {
  ENGINE_OBJECT(SpeedLine, engine::Component)

 public:
  engine::Handle<engine::SpriteRenderer> _renderer;
  // Empty until something assigns it, so it must be filled before the first dereference.
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  int Speed_PropID = -1;
  float Speed = 0;
  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SpeedLine>& c);
};

}  // namespace Kelmora

// The ring pieces of the transition screen live in the global namespace for the scripts.
class RingPiece : public engine::Component {
  ENGINE_OBJECT(RingPiece, engine::Component)

 public:
  bool Finished = false;
  int WhiteProgress_PropID = -1;
  float _Duration = 0, _Current = 0;
  engine::Handle<engine::SpriteRenderer> _Renderer;
  std::shared_ptr<engine::MaterialPropertyBlock> prop;
  void Show(bool flag);
  void TurnWhite(float duration);
  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<RingPiece>& c);
};

namespace Kelmora {

class RingAutoRotation : public engine::Component {
  ENGINE_OBJECT(RingAutoRotation, engine::Component)

 public:
  float _Rotation_Delta = 0.5f;
  void Update() override;
  static void Reflect(engine::ClassBuilder<RingAutoRotation>& c);
};

class RotatePingPong : public engine::Component {
  ENGINE_OBJECT(RotatePingPong, engine::Component)

 public:
  float Rotation = 20, Speed = 5, _startAngle = 0, _endAngle = 0;
  void Start() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<RotatePingPong>& c);
};

class SpriteAnimation : public engine::Component {
  ENGINE_OBJECT(SpriteAnimation, engine::Component)

 public:
  // The class keeps no state and overrides no Update, so its own work starts from this single
  // call.
  void Start() override;
  static void Reflect(engine::ClassBuilder<SpriteAnimation>&) {}
};

class CamShake : public engine::Component {
  ENGINE_OBJECT(CamShake, engine::Component)

 public:
  float Duration = 0, Timer = 0, Force = 0, Delay = 0;
  bool m_isShaking = false;
  engine::Vector3 m_oldOffset{0, 0, 0}, m_initialPosition{0, 0, 0};
  // Per-frame decay of the force.
  static constexpr float kDecay = 1.3f;
  // Both presets use force 0.2 and no delay; they differ only in the timer, 1.2 here against 1.6
  // for MegaShake.
  void LittleShake() { Play(1.2f, 0.2f, 0); }
  void MegaShake() { Play(1.6f, 0.2f, 0); }
  // The order is timer, force, delay, which is not the order of the fields above. All three are
  // floats, so swapped arguments still compile.
  void Play(float timer, float force, float delay);
  // Takes the world position as it is when Start runs: a move made before that is included, a
  // later one is not.
  void Start() override { m_initialPosition = transform()->position(); }
  void Update() override;
  static void Reflect(engine::ClassBuilder<CamShake>& c);
};

class SpeedCompare : public engine::Component {
  ENGINE_OBJECT(SpeedCompare, engine::Component)

 public:
  engine::Handle<engine::Text> AllyText, EnemyText;
  engine::Handle<engine::GameObject> AllyAtkFirst, EnemyAtkFirst, Slash;
  float Duration = 3;
  // Ally comes first, enemy second. The compiler does not catch swapped speeds, nor a flag and
  // threshold given in the wrong order, since they convert into each other.
  void Init(int ally_speed, int enemy_speed, bool need_show_slash, float threshold);
  void Update() override;
  static void Reflect(engine::ClassBuilder<SpeedCompare>& c);
};

class DualHPBar : public engine::Component {
  ENGINE_OBJECT(DualHPBar, engine::Component)

 public:
  engine::Handle<engine::Image> AllyHPBar, EnemyHPBar, Sep;
  // The defaults lie evenly about 0 and span 568 units, so changing just one of them also moves
  // the middle of the range.
  float MinX = -284, MaxX = 284;
  void Slide(float percentage);
  static void Reflect(engine::ClassBuilder<DualHPBar>& c);
};

class BoxColliderAdjust : public engine::Component {
  ENGINE_OBJECT(BoxColliderAdjust, engine::Component)

 public:
  engine::Handle<engine::BoxCollider2D> boxCollider2D;
  engine::Handle<engine::RectTransform> uiRect;
  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<BoxColliderAdjust>& c);
};

}  // namespace Kelmora
