#include "host/types.h"

namespace Kelmora {

// Every class of the battle presentation (cards, card faces, floating numbers, avatars, effects, image
// effects) registers here, as the other subsystems' do.
void RegisterBattleTypes() {}

}  // namespace Kelmora
