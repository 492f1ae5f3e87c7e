#pragma once
// The first scene built into the executable: the entry object with GameEntry and the three
// scene objects the start-up looks for.
namespace app {

inline constexpr const char* kFirstScene = R"json({
  "scene": "Launch",
  "objects": [
    { "name": "Facade" },
    { "name": "EventSystem", "components": [ { "type": "engine.EventSystem" } ] },
    { "name": "Canvas" },
    { "name": "GameEntry",
      "components": [ { "type": "Kelmora.GameEntry",
                        "fields": { "LoadFromBundle": false, "UseSDK": false, "Console": false,
                                    "Version": "", "PTR": false } } ] }
  ]
})json";

}  // namespace app
