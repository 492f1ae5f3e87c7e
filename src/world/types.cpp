#include "host/types.h"

namespace Kelmora {

// Every class of the world scenes (stair, scrolling backgrounds, map panning) registers here, as the other
// subsystems' do.
void RegisterWorldTypes() {}

}  // namespace Kelmora
