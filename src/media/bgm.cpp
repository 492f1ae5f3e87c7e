/*
 * Keeps a music source at the volume the settings allow. Awake finds the source and remembers its
 * authored volume, and Update works from that stored value every frame, so a changed setting is
 * soon heard. Switch gates only the start: Resume obeys it, while Pause works either way.
 */
#include "media/bgm.h"

#include "host/player_prefs_manager.h"
#include "media/volume_rules.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(BGM, "Kelmora.BGM")

void BGM::Awake() {
  if (!Audio) Audio = GetComponent<engine::AudioSource>();
  // Must be read before SetVolumn changes it: 0.8 authored with a setting of 0.5 plays at 0.4, and
  // a later read would take 0.4 as the base.
  if (Audio) _origin_value = Audio->volume();
  SetVolumn();
}

void BGM::Update() { SetVolumn(); }

void BGM::SetVolumn() {
  auto* prefs = CurrentPrefs();
  if (!Audio || !prefs) return;
  Audio->set_volume(RuledVolume(prefs->MusicSwitch, _origin_value, prefs->MusicValue));
}

void BGM::Play() {
  Pause();
  Resume();
}

void BGM::Pause() {
  if (Audio) Audio->Pause();
}

void BGM::Resume() {
  if (Audio && Switch) Audio->Play();
}

void BGM::SetSwitch(bool flag) {
  Switch = flag;
  if (flag)
    Resume();
  else
    Pause();
}

void BGM::Reflect(engine::ClassBuilder<BGM>& c) {
  c.Field("Audio", &BGM::Audio);
  c.Field("Switch", &BGM::Switch);
  c.Field("_origin_value", &BGM::_origin_value);
  c.Method("Play", &BGM::Play);
  c.Method("Pause", &BGM::Pause);
  c.Method("Resume", &BGM::Resume);
  c.Method("SetSwitch", &BGM::SetSwitch);
  c.Method("SetVolumn", &BGM::SetVolumn);
}

}  // namespace Kelmora
