/*
 * Governs the short life of a sound effect or voice. Awake claims the name if it must be unique,
 * or refuses the instance; Update follows the volume setting until the source stops, then frees
 * the name and destroys the object. Sound and Voice differ in their volume settings and name
 * lists, so a Sound does not block a Voice of the same name.
 */
#include "media/sound.h"

#include "engine/core/world.h"
#include "host/player_prefs_manager.h"
#include "media/volume_rules.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(OneShotAudio, "Kelmora.OneShotAudio")
ENGINE_DEFINE_TYPE(Sound, "Kelmora.Sound")
ENGINE_DEFINE_TYPE(Voice, "Kelmora.Voice")

std::set<std::string> Sound::_UniqueList;
std::set<std::string> Voice::_UniqueList;

void OneShotAudio::Awake() {
  if (Unique && UniqueList().count(name())) {
    refused_ = true;
    // Inactive at once, so the second instance's source is never heard.
    gameObject()->SetActive(false);
    world().Destroy(gameObject());
    return;
  }
  if (Unique) UniqueList().insert(name());
  _clip = GetComponent<engine::AudioSource>();
  gameObject()->set_dont_destroy_on_load(true);
  if (_clip) {
    _origin_value = _clip->volume();
    ApplyVolume();
  }
}

void OneShotAudio::ApplyVolume() {
  if (auto* prefs = CurrentPrefs()) _clip->set_volume(Volume(*prefs));
}

void OneShotAudio::Update() {
  // A refused instance must stop here: going on would erase the name that the first, still playing
  // instance holds.
  if (refused_) return;
  if (_clip) ApplyVolume();
  if (_clip && _clip->isPlaying()) return;
  if (Unique) UniqueList().erase(name());
  refused_ = true;  // destroyed at the end of the frame
  world().Destroy(gameObject());
}

float Sound::Volume(const PlayerPrefsManager& p) const {
  // The setting is doubled, so 0.5 keeps the authored volume and 0.25 halves it.
  return RuledVolume(p.SoundSwitch, _origin_value, p.SoundValue * 2);
}

float Voice::Volume(const PlayerPrefsManager& p) const {
  return RuledVolume(p.VoiceSwitch, _origin_value, p.VoiceValue * 2);
}

void OneShotAudio::Reflect(engine::ClassBuilder<OneShotAudio>& c) {
  c.Field("Unique", &OneShotAudio::Unique);
  c.Field("_clip", &OneShotAudio::_clip);
  c.Field("_origin_value", &OneShotAudio::_origin_value);
}

}  // namespace Kelmora
