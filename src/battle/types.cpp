#include "host/types.h"

#include "battle/card.h"
#include "battle/card_animators.h"
#include "battle/card_sorting.h"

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
}

}  // namespace Kelmora
