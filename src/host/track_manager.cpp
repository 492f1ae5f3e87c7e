#include "host/track_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(TrackManager, "Kelmora.TrackManager")

}  // namespace Kelmora
