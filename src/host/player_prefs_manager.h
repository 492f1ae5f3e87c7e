/*
 * Gives each setting a string key, a public field that starts at a default, and a setter that
 * takes the new value. Code may read the fields directly, but changes belong in the setters, since
 * a plain assignment to a field runs no code that could save it. SetFloatKey, GetFloatByKey and
 * their int counterparts take the key from the caller instead, so they are not tied to the fields
 * declared here.
 */
#pragma once
#include <string>

#include "engine/core/component.h"

namespace Kelmora {

// The player's local settings: loaded from the persistent store when registered, mirrored in
// fields, written through on every set.
class PlayerPrefsManager : public engine::Component {
  ENGINE_OBJECT(PlayerPrefsManager, engine::Component)

 public:
  // Saved values are found by these strings, so changing one leaves whatever was saved under the
  // old text behind.
  static constexpr const char* KEY_SERVERID = "KEY_SERVERID";
  static constexpr const char* KEY_SWITCHMUSIC = "KEY_SWITCHMUSIC";
  static constexpr const char* KEY_VALUEMUSIC = "KEY_VALUEMUSIC";
  static constexpr const char* KEY_SWITCHSOUND = "KEY_SWITCHSOUND";
  static constexpr const char* KEY_VALUESOUND = "KEY_VALUESOUND";
  static constexpr const char* KEY_SWITCHVOICE = "KEY_SWITCHVOICE";
  static constexpr const char* KEY_VALUEVOICE = "KEY_VALUEVOICE";
  static constexpr const char* KEY_SWITCHSPEED = "KEY_SWITCHSPEED";
  static constexpr const char* KEY_SWITCHEFFECT = "KEY_SWITCHEFFECT";
  static constexpr const char* KEY_SWITCHCLICK = "KEY_SWITCHCLICK";
  static constexpr const char* KEY_SWITCHNOTIFICATION = "KEY_SWITCHNOTIFICATION";
  static constexpr const char* KEY_SWITCHKEY = "KEY_SWITCHKEY";
  static constexpr const char* KEY_CONSLE = "KEY_CONSLE";
  static constexpr const char* KEY_SWITCHTOOLBAR = "KEY_SWITCHTOOLBAR";
  // Differs from the next key only by INTO against ENTER. The two have separate fields and
  // setters, so take care to pair each key with its own.
  static constexpr const char* KEY_FIRST_INTO_ENDLESS = "KEY_FIRST_INTO_ENDLESS";
  static constexpr const char* KEY_FIRST_ENTER_ENDLESS = "KEY_FIRST_ENTER_ENDLESS";

  // Shared starting point of MusicValue, SoundValue and VoiceValue, also handed out by
  // GetOriginValue; changing it moves all of them together.
  static constexpr float OriginValue = 0.5f;

  // Starts at -1, so readers must be ready for a negative id.
  int ServerID = -1;
  bool MusicSwitch = true;
  float MusicValue = OriginValue;
  bool SoundSwitch = true;
  float SoundValue = OriginValue;
  bool VoiceSwitch = true;
  float VoiceValue = OriginValue;
  // From here on the switches start false, unlike the music, sound and voice switches above.
  bool SwitchSpeed = false;
  bool SwitchEffect = false;
  bool SwitchClick = false;
  bool SwitchNotification = false;
  bool SwitchKey = false;
  bool SwitchConsle = false;
  bool SwitchToolBar = false;
  bool FirstIntoEndless = false;
  bool FirstEnterEndless = false;

  void Awake() override;
  // Reads every entry with its default, in table order.
  void Load();

  void SetServerID(int id);
  void SetMusicSwitch(bool v);
  void SetMusicValue(float v);
  void SetSoundSwitch(bool v);
  void SetSoundValue(float v);
  void SetVoiceSwitch(bool v);
  void SetVoiceValue(float v);
  void SetSwitchSpeed(bool v);
  void SetSwitchEffect(bool v);
  void SetSwitchClick(bool v);
  void SetSwitchNotification(bool v);
  void SetSwitchKey(bool v);
  void SetSwitchConsle(bool v);
  void SetSwitchToolBar(bool v);
  void SetFirstIntoEndless(bool v);
  void SetFirstEnterEndless(bool v);

  static float GetOriginValue() { return OriginValue; }
  void SetFloatKey(const std::string& key, float f);
  float GetFloatByKey(std::string_view key, float defaultfloat);
  void SetIntKey(const std::string& key, int value);
  int GetIntByKey(std::string_view key, int defaultvalue);

  static void Reflect(engine::ClassBuilder<PlayerPrefsManager>& c);
};

}  // namespace Kelmora
