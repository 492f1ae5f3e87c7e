/*
 * Runs small frame-by-frame effects on a card's pieces: a face material handed to a UI image,
 * steady turning, and scale or alpha that swings between two limits. The turning components add a
 * step scaled by the frame's time, while the swinging ones work their value out anew from the
 * world's clock, so instances with equal settings move in step. None of them calls another; the
 * turning ones share RotateLocal.
 */
#include "battle/card_animators.h"

#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(RenderToImage, "Kelmora.RenderToImage")
ENGINE_DEFINE_TYPE(RotateOverTime, "Kelmora.RotateOverTime")
ENGINE_DEFINE_TYPE(SpriteRotation, "Kelmora.SpriteRotation")
ENGINE_DEFINE_TYPE(SpriteGrowShrink, "Kelmora.SpriteGrowShrink")
ENGINE_DEFINE_TYPE(SpriteAlphaPingPong, "Kelmora.SpriteAlphaPingPong")

void RotateLocal(engine::Transform* t, engine::Vector3 degrees) {
  // The new turn is multiplied on the right, so it goes about the axes as already turned; on the
  // left it would go about the parent's axes.
  t->set_localRotation(t->localRotation() * engine::Quaternion::Euler(degrees));
}

void RenderToImage::Update() {
  if (!Card) return;
  auto* image = GetComponent<engine::Image>();
  auto* r = Card->Renderer();
  // A card renderer has one material: the face.
  if (image && r && material_index_ == 0) image->material = r->sharedMaterial();
}

void RenderToImage::Reflect(engine::ClassBuilder<RenderToImage>& c) {
  c.Field("Card", &RenderToImage::Card);
  c.Field("Target", &RenderToImage::Target);
}

void RotateOverTime::Update() {
  RotateLocal(transform(), {0, RotationSpeed * static_cast<float>(world().time().deltaTime), 0});
}

void RotateOverTime::Reflect(engine::ClassBuilder<RotateOverTime>& c) {
  c.Field("RotationSpeed", &RotateOverTime::RotationSpeed);
}

void SpriteRotation::Update() {
  RotateLocal(transform(), {0, 0, -RotationSpeed * static_cast<float>(world().time().deltaTime)});
}

void SpriteRotation::Reflect(engine::ClassBuilder<SpriteRotation>& c) {
  c.Field("RotationSpeed", &SpriteRotation::RotationSpeed);
}

void SpriteGrowShrink::Update() {
  // With limits 0.1 and 0.2 and a Speed of 0.05, s climbs for 2 seconds and falls back for 2.
  float s = SizeMin + battle::PingPong(static_cast<float>(world().time().time) * Speed, SizeMax - SizeMin);
  transform()->set_localScale({s, s, s});
}

void SpriteGrowShrink::Reflect(engine::ClassBuilder<SpriteGrowShrink>& c) {
  c.Field("SizeMin", &SpriteGrowShrink::SizeMin);
  c.Field("SizeMax", &SpriteGrowShrink::SizeMax);
  c.Field("Speed", &SpriteGrowShrink::Speed);
}

void SpriteAlphaPingPong::Update() {
  auto* r = GetComponent<engine::SpriteRenderer>();
  // Duration is a divisor below, so zero or less leaves the alpha untouched.
  if (!r || Duration <= 0) return;
  float u = battle::PingPong(static_cast<float>(world().time().time), Duration) / Duration;
  // The cubic slows the swing near both ends: u = 0.25 becomes about 0.156, while 0.5 stays 0.5.
  float v = AlphaMin + (AlphaMax - AlphaMin) * (3 * u * u - 2 * u * u * u);
  auto m = r->material();
  engine::Color c = m->GetColor("_Color");
  c.a = AlphaMin + (AlphaMax - AlphaMin) * battle::Clamp01(v);
  m->SetColor("_Color", c);
}

void SpriteAlphaPingPong::Reflect(engine::ClassBuilder<SpriteAlphaPingPong>& c) {
  c.Field("AlphaMin", &SpriteAlphaPingPong::AlphaMin);
  c.Field("AlphaMax", &SpriteAlphaPingPong::AlphaMax);
  c.Field("Duration", &SpriteAlphaPingPong::Duration);
}

}  // namespace Kelmora
