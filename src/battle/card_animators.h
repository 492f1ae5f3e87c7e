/*
 * Declares independent components that each animate the object they sit on, plus the rotation
 * helper they share. Their public fields are the settings, registered through Reflect and read
 * again on each Update.
 */
#pragma once
// Small stand-alone animators of the card templates.
#include "battle/card.h"
#include "engine/core/component.h"

namespace Kelmora {

enum class CardRenderTarget { Face = 0, Back = 1 };

// Shows a card's material on a UI image.
class RenderToImage : public engine::Component {
  ENGINE_OBJECT(RenderToImage, engine::Component)

 public:
  engine::Handle<Kelmora::Card> Card;
  CardRenderTarget Target = CardRenderTarget::Face;
  // Target is read here once, so changing it after Start has no effect. Back gives index 1, for
  // which Update leaves the image's material as it is.
  void Start() override { material_index_ = Target == CardRenderTarget::Back ? 1 : 0; }
  void Update() override;
  static void Reflect(engine::ClassBuilder<RenderToImage>& c);

 private:
  int material_index_ = 0;
};

class RotateOverTime : public engine::Component {
  ENGINE_OBJECT(RotateOverTime, engine::Component)

 public:
  float RotationSpeed = 0;
  void Update() override;
  static void Reflect(engine::ClassBuilder<RotateOverTime>& c);
};

class SpriteRotation : public engine::Component {
  ENGINE_OBJECT(SpriteRotation, engine::Component)

 public:
  float RotationSpeed = 0;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SpriteRotation>& c);
};

class SpriteGrowShrink : public engine::Component {
  ENGINE_OBJECT(SpriteGrowShrink, engine::Component)

 public:
  // The default Speed of 0 holds the scale at SizeMin.
  float SizeMin = 0.1f, SizeMax = 0.2f, Speed = 0;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SpriteGrowShrink>& c);
};

class SpriteAlphaPingPong : public engine::Component {
  ENGINE_OBJECT(SpriteAlphaPingPong, engine::Component)

 public:
  // Duration is the time of one sweep between the limits, in seconds; at its default of 0 the
  // component does nothing.
  float AlphaMin = 0, AlphaMax = 1, Duration = 0;
  void Update() override;
  static void Reflect(engine::ClassBuilder<SpriteAlphaPingPong>& c);
};

// Rotates a transform by Euler angles in its own space.
void RotateLocal(engine::Transform* t, engine::Vector3 degrees);

}  // namespace Kelmora
