#pragma once
// The volume of music, sounds and voices under the player's settings.
namespace Kelmora {

class PlayerPrefsManager;

// The settings store of the running registry; null before it exists.
PlayerPrefsManager* CurrentPrefs();

// switch (1 on, 0 off) x authored volume x setting.
inline float RuledVolume(bool on, float origin, float value) { return on ? origin * value : 0.0f; }

}  // namespace Kelmora
