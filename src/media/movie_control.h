#pragma once
// A film from the package's "Movie" folder on a UI image, with its sound, and a skip button shown
// after a few seconds of playback. The scripts show its template and poll `IsDone`.
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"
#include "engine/core/value.h"
#include "engine/media/audio_source.h"
#include "engine/media/video_player.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_button.h"

namespace Kelmora {

class MovieControl : public engine::Component {
  ENGINE_OBJECT(MovieControl, engine::Component)

 public:
  std::string VideoURL;
  engine::Handle<engine::RawImage> image;
  engine::Handle<engine::Button> ForwardBtn;
  engine::Value videoToPlay;  // template data, not read
  engine::Value videoSource;  // template data, not read
  engine::Handle<engine::VideoPlayer> videoPlayer;
  engine::Handle<engine::AudioSource> audioSource;
  bool _IsPrepared = false;
  bool _IsDone = false;
  float _ShowSkipTime = 3.5f;

  bool IsPrepared() const { return _IsPrepared; }
  bool IsDone() const { return _IsDone; }
  // The path of a film below the package's "Movie" folder; empty for a name that leaves it.
  static std::string MoviePath(const std::string& name);
  void Skip();

  void OnEnable() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<MovieControl>& c);

 private:
  engine::Task Playback();
  bool started_ = false;
};

}  // namespace Kelmora
