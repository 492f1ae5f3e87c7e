#pragma once
#include "engine/core/component.h"
#include "engine/media/audio_source.h"

namespace Kelmora {

// Background music on the source beside it, at the volume the music settings give, every frame.
class BGM : public engine::Component {
  ENGINE_OBJECT(BGM, engine::Component)

 public:
  engine::Handle<engine::AudioSource> Audio;
  bool Switch = true;
  float _origin_value = 1;

  void Play();
  void Pause();
  void Resume();
  void SetSwitch(bool flag);
  void SetVolumn();

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<BGM>& c);
};

}  // namespace Kelmora
