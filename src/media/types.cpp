#include "host/types.h"

namespace Kelmora {

// Every class of audio and film (sound components, movie playback, map snapshots) registers here, as the
// other subsystems' do.
void RegisterMediaTypes() {}

}  // namespace Kelmora
