#pragma once
#include <memory>

#include "engine/assets/assets.h"
#include "engine/core/component.h"
#include "engine/ui/event_system.h"

namespace Kelmora {

// Plays a sound template (loaded from "Prefab/Audio/Sound/" + the template's name) when its scene
// object becomes active, is pressed as a UI element or clicked as a world object.
class AudioHandler : public engine::Component,
                     public engine::IPointerDownHandler,
                     public engine::IPointerClickHandler {
  ENGINE_OBJECT(AudioHandler, engine::Component)

 public:
  static constexpr const char* kRoute = "Prefab/Audio/Sound/";

  bool PlayOnAwake = false;
  bool SpriteReact = false;
  bool UIReact = false;  // not read
  std::shared_ptr<engine::Template> Audio;
  engine::Handle<engine::GameObject> _audio_ins;
  bool CloseWhenDestroy = false;
  bool MarkedAsInPool = false;  // not read
  bool _NotPlayed = true;

  void Play();

  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;
  static void Reflect(engine::ClassBuilder<AudioHandler>& c);
};

}  // namespace Kelmora
