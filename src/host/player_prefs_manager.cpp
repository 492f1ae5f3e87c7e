/*
 * Keeps the player's settings in fields that mirror the engine's preference store. Load fills the
 * fields from the store, and each named setter updates both sides, so reading a field needs no
 * store access. Two tables tie each switch and volume field to its key, and both loading and
 * saving go through them. The by-key methods work on the store alone, and Reflect exposes keys,
 * fields and setters to the scripts.
 */
#include "host/player_prefs_manager.h"

#include "engine/core/log.h"
#include "engine/store/prefs_store.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(PlayerPrefsManager, "Kelmora.PlayerPrefsManager")

namespace {
using PPM = PlayerPrefsManager;

// A stored integer reads as true only when it is exactly 1.
bool ReadSwitch(const char* key, bool def) { return engine::PlayerPrefs::GetInt(key, def ? 1 : 0) == 1; }
// Writes exactly the 1 or 0 that ReadSwitch expects. Any other stored number, such as 2, reads
// back as false even where the default is true.
void WriteSwitch(const char* key, bool v) { engine::PlayerPrefs::SetInt(key, v ? 1 : 0); }

// Ties a bool field to its key and to the value used when nothing is stored. A new switch needs a
// row here, or it is neither loaded nor saved.
struct SwitchEntry {
  bool PPM::*field;
  const char* key;
  bool def;
};
// Has no default of its own: Load uses OriginValue for every volume.
struct VolumeEntry {
  float PPM::*field;
  const char* key;
};

// Table order is load order.
const SwitchEntry kSwitches[] = {
    {&PPM::MusicSwitch, PPM::KEY_SWITCHMUSIC, true},
    {&PPM::SoundSwitch, PPM::KEY_SWITCHSOUND, true},
    {&PPM::VoiceSwitch, PPM::KEY_SWITCHVOICE, true},
    {&PPM::SwitchSpeed, PPM::KEY_SWITCHSPEED, false},
    {&PPM::SwitchEffect, PPM::KEY_SWITCHEFFECT, false},
    {&PPM::SwitchClick, PPM::KEY_SWITCHCLICK, false},
    {&PPM::SwitchNotification, PPM::KEY_SWITCHNOTIFICATION, false},
    {&PPM::SwitchKey, PPM::KEY_SWITCHKEY, false},
    {&PPM::SwitchConsle, PPM::KEY_CONSLE, false},
    {&PPM::SwitchToolBar, PPM::KEY_SWITCHTOOLBAR, false},
    {&PPM::FirstIntoEndless, PPM::KEY_FIRST_INTO_ENDLESS, false},
    {&PPM::FirstEnterEndless, PPM::KEY_FIRST_ENTER_ENDLESS, false},
};
const VolumeEntry kVolumes[] = {
    {&PPM::MusicValue, PPM::KEY_VALUEMUSIC},
    {&PPM::SoundValue, PPM::KEY_VALUESOUND},
    {&PPM::VoiceValue, PPM::KEY_VALUEVOICE},
};

// Finds the row by comparing member pointers, so the setters need not repeat the keys. A field
// without a row changes neither the object nor the store.
void SetSwitch(PPM& self, bool PPM::*field, bool v) {
  for (const auto& e : kSwitches)
    if (e.field == field) {
      self.*field = v;
      WriteSwitch(e.key, v);
    }
}
// Unlike SetSwitch, this writes the store first and the field only if that succeeds. With
// MusicValue at 0.5, setting NaN leaves both at 0.5.
void SetVolume(PPM& self, float PPM::*field, float v) {
  for (const auto& e : kVolumes)
    // NaN and infinities are refused by the store; the field keeps its value with it.
    if (e.field == field && engine::PlayerPrefs::SetFloat(e.key, v)) self.*field = v;
}
}  // namespace

void PlayerPrefsManager::Awake() { Load(); }

// Overwrites every field from the store and writes nothing back, so a default used for a missing
// key is not saved. With no stored value, MusicSwitch reads 1 and becomes true, while SwitchSpeed
// reads 0 and becomes false.
void PlayerPrefsManager::Load() {
  // -1 stands for no stored server id.
  ServerID = engine::PlayerPrefs::GetInt(KEY_SERVERID, -1);
  // The table interleaves switches and volumes; the store does not care about the order of reads.
  for (const auto& e : kSwitches) this->*e.field = ReadSwitch(e.key, e.def);
  for (const auto& e : kVolumes) this->*e.field = engine::PlayerPrefs::GetFloat(e.key, OriginValue);
}

// The id is an int and has no table row, so it is stored directly here and read directly in Load.
void PlayerPrefsManager::SetServerID(int id) {
  ServerID = id;
  engine::PlayerPrefs::SetInt(KEY_SERVERID, id);
}
void PlayerPrefsManager::SetMusicSwitch(bool v) { SetSwitch(*this, &PPM::MusicSwitch, v); }
void PlayerPrefsManager::SetMusicValue(float v) { SetVolume(*this, &PPM::MusicValue, v); }
void PlayerPrefsManager::SetSoundSwitch(bool v) { SetSwitch(*this, &PPM::SoundSwitch, v); }
void PlayerPrefsManager::SetSoundValue(float v) { SetVolume(*this, &PPM::SoundValue, v); }
void PlayerPrefsManager::SetVoiceSwitch(bool v) { SetSwitch(*this, &PPM::VoiceSwitch, v); }
void PlayerPrefsManager::SetVoiceValue(float v) { SetVolume(*this, &PPM::VoiceValue, v); }
void PlayerPrefsManager::SetSwitchSpeed(bool v) { SetSwitch(*this, &PPM::SwitchSpeed, v); }
void PlayerPrefsManager::SetSwitchEffect(bool v) { SetSwitch(*this, &PPM::SwitchEffect, v); }
void PlayerPrefsManager::SetSwitchClick(bool v) { SetSwitch(*this, &PPM::SwitchClick, v); }
void PlayerPrefsManager::SetSwitchNotification(bool v) { SetSwitch(*this, &PPM::SwitchNotification, v); }
void PlayerPrefsManager::SetSwitchKey(bool v) { SetSwitch(*this, &PPM::SwitchKey, v); }
void PlayerPrefsManager::SetSwitchConsle(bool v) { SetSwitch(*this, &PPM::SwitchConsle, v); }
void PlayerPrefsManager::SetSwitchToolBar(bool v) { SetSwitch(*this, &PPM::SwitchToolBar, v); }
void PlayerPrefsManager::SetFirstIntoEndless(bool v) { SetSwitch(*this, &PPM::FirstIntoEndless, v); }
void PlayerPrefsManager::SetFirstEnterEndless(bool v) { SetSwitch(*this, &PPM::FirstEnterEndless, v); }

// Goes straight to the store. Writing KEY_VALUEMUSIC this way leaves MusicValue as it was until
// the next Load; SetMusicValue keeps the two together.
void PlayerPrefsManager::SetFloatKey(const std::string& key, float f) {
  engine::PlayerPrefs::SetFloat(key, f);
}
float PlayerPrefsManager::GetFloatByKey(std::string_view key, float d) {
  return engine::PlayerPrefs::GetFloat(key, d);
}
void PlayerPrefsManager::SetIntKey(const std::string& key, int value) {
  engine::PlayerPrefs::SetInt(key, value);
}
// Returns the stored number as it is, without the "exactly 1" rule that Load applies to switches;
// d is the answer for a missing key.
int PlayerPrefsManager::GetIntByKey(std::string_view key, int d) {
  return engine::PlayerPrefs::GetInt(key, d);
}

void PlayerPrefsManager::Reflect(engine::ClassBuilder<PlayerPrefsManager>& c) {
// The constant's name is the identifier's own text and its value is the key string, so renaming a
// KEY_ constant also renames it for the scripts. Each expansion brings its own semicolon.
#define KELMORA_KEY(k) c.Constant(#k, k);
  KELMORA_KEY(KEY_SERVERID)
  KELMORA_KEY(KEY_SWITCHMUSIC)
  KELMORA_KEY(KEY_VALUEMUSIC) KELMORA_KEY(KEY_SWITCHSOUND) KELMORA_KEY(KEY_VALUESOUND)
      KELMORA_KEY(KEY_SWITCHVOICE) KELMORA_KEY(KEY_VALUEVOICE) KELMORA_KEY(KEY_SWITCHSPEED)
          KELMORA_KEY(KEY_SWITCHEFFECT) KELMORA_KEY(KEY_SWITCHCLICK) KELMORA_KEY(KEY_SWITCHNOTIFICATION)
              KELMORA_KEY(KEY_SWITCHKEY) KELMORA_KEY(KEY_CONSLE) KELMORA_KEY(KEY_SWITCHTOOLBAR)
                  KELMORA_KEY(KEY_FIRST_INTO_ENDLESS) KELMORA_KEY(KEY_FIRST_ENTER_ENDLESS)
#undef KELMORA_KEY
                      c.Constant("OriginValue", static_cast<double>(OriginValue));
// Registers a field together with its setter: MusicSwitch gives the field "MusicSwitch" and the
// method "SetMusicSwitch". A setting listed here must therefore have a setter named Set plus the
// exact field name, or the code does not compile.
#define KELMORA_PREF(name) c.Field(#name, &PPM::name).Method("Set" #name, &PPM::Set##name);
  KELMORA_PREF(ServerID)
  KELMORA_PREF(MusicSwitch)
  KELMORA_PREF(MusicValue) KELMORA_PREF(SoundSwitch) KELMORA_PREF(SoundValue) KELMORA_PREF(VoiceSwitch)
      KELMORA_PREF(VoiceValue) KELMORA_PREF(SwitchSpeed) KELMORA_PREF(SwitchEffect) KELMORA_PREF(SwitchClick)
          KELMORA_PREF(SwitchNotification) KELMORA_PREF(SwitchKey) KELMORA_PREF(SwitchConsle)
              KELMORA_PREF(SwitchToolBar) KELMORA_PREF(FirstIntoEndless) KELMORA_PREF(FirstEnterEndless)
#undef KELMORA_PREF
                  c.MethodFn("GetOriginValue", [](PPM&) { return PPM::GetOriginValue(); });
  c.Method("SetFloatKey", &PPM::SetFloatKey);
  c.Method("GetFloatByKey", &PPM::GetFloatByKey).Hot();
  c.Method("SetIntKey", &PPM::SetIntKey);
  c.Method("GetIntByKey", &PPM::GetIntByKey).Hot();
}

}  // namespace Kelmora
