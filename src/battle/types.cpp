/*
 * Calls StaticType() on the battle presentation classes one after another, for the registration it
 * sets off; the results are dropped. ClassBinder::BindAll walks engine::TypeRegistry and builds a
 * Lua class table for each type it finds there, so this has to run before it. A new class of this
 * kind needs its header included here and its own line in the list.
 */
#include "host/types.h"

#include "battle/avatar.h"
#include "battle/avatar_fx.h"
#include "battle/card.h"
#include "battle/card_animators.h"
#include "battle/card_sorting.h"
#include "battle/effects.h"
#include "battle/fly_number.h"
#include "battle/image_effects.h"
#include "battle/skeleton.h"
#include "battle/touch_effects.h"

namespace Kelmora {

// Every class of the battle presentation (cards, card faces, floating numbers, avatars, effects, image
// effects) registers here, as the other subsystems' do.
void RegisterBattleTypes() {
  CardAnchor::StaticType();
  CardSortingOrder::StaticType();
  CardController::StaticType();
  CardTemplate::StaticType();
  CardEnergy::StaticType();
  CardGrid::StaticType();
  AllyPos::StaticType();
  TextParam::StaticType();
  CustomSpriteParam::StaticType();
  Card::StaticType();
  RenderToImage::StaticType();
  RotateOverTime::StaticType();
  SpriteRotation::StaticType();
  SpriteGrowShrink::StaticType();
  SpriteAlphaPingPong::StaticType();
  FlyNumber::StaticType();
  // SkeletonComponent adds SkeletalBridge at run time, yet it is listed beside ClipSkeleton: a
  // script handed a bridge works through the metatable built from its type, as with the other
  // classes.
  ClipSkeleton::StaticType();
  SkeletalBridge::StaticType();
  AnimationController::StaticType();
  AvatarController::StaticType();
  AvatarGoldFX::StaticType();
  AvatarUnrealFX::StaticType();
  AvatarWhiteFX::StaticType();
  Character::StaticType();
  CharacterAnimation::StaticType();
  CharacterFloating::StaticType();
  MithrilShield::StaticType();
  MoveBounding::StaticType();
  EffectController::StaticType();
  EffectMask::StaticType();
  SyncEffectLayer::StaticType();
  SortingOrderSetter::StaticType();
  TrailCutter::StaticType();
  Beam::StaticType();
  SpeedLine::StaticType();
  RingPiece::StaticType();
  RingAutoRotation::StaticType();
  RotatePingPong::StaticType();
  SpriteAnimation::StaticType();
  CamShake::StaticType();
  SpeedCompare::StaticType();
  DualHPBar::StaticType();
  TouchEffectController::StaticType();
  Interaction::StaticType();
  BoxColliderAdjust::StaticType();
  DissolveBurningImageEffect::StaticType();
  WaterFX::StaticType();
  HeroHeadMask::StaticType();
}

}  // namespace Kelmora
