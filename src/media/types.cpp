#include "host/types.h"

#include "media/audio_handler.h"
#include "media/bgm.h"
#include "media/movie_control.h"
#include "media/snap_shoter.h"
#include "media/sound.h"

namespace Kelmora {

// Every class of audio and film (sound components, movie playback, map snapshots) registers here, as the
// other subsystems' do.
void RegisterMediaTypes() {
  BGM::StaticType();
  Sound::StaticType();
  Voice::StaticType();
  AudioHandler::StaticType();
  MovieControl::StaticType();
  SnapShoter::StaticType();
}

}  // namespace Kelmora
