#pragma once
// Short-lived sound-effect and voice templates: they play once, follow their settings every frame
// and remove their scene object when the clip ends.
#include <set>
#include <string>

#include "engine/core/component.h"
#include "engine/media/audio_source.h"

namespace Kelmora {

class PlayerPrefsManager;

class OneShotAudio : public engine::Component {
  ENGINE_OBJECT(OneShotAudio, engine::Component)

 public:
  bool Unique = false;
  engine::Handle<engine::AudioSource> _clip;
  float _origin_value = 1;

  void Awake() override;
  void Update() override;
  static void Reflect(engine::ClassBuilder<OneShotAudio>& c);

 protected:
  // The class's own list of live unique names and its volume rule.
  virtual std::set<std::string>& UniqueList() = 0;
  virtual float Volume(const PlayerPrefsManager& prefs) const = 0;

 private:
  void ApplyVolume();
  bool refused_ = false;
};

class Sound : public OneShotAudio {
  ENGINE_OBJECT(Sound, OneShotAudio)

 public:
  static std::set<std::string> _UniqueList;

 protected:
  std::set<std::string>& UniqueList() override { return _UniqueList; }
  float Volume(const PlayerPrefsManager& prefs) const override;
};

class Voice : public OneShotAudio {
  ENGINE_OBJECT(Voice, OneShotAudio)

 public:
  static std::set<std::string> _UniqueList;

 protected:
  std::set<std::string>& UniqueList() override { return _UniqueList; }
  float Volume(const PlayerPrefsManager& prefs) const override;
};

}  // namespace Kelmora
