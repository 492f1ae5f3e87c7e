#pragma once
// Registry keys of the managers, in registration order.
namespace Kelmora {

struct ManagerName {
  static constexpr const char* Const = "ConstManager";
  static constexpr const char* Lua = "LuaManager";
  static constexpr const char* Game = "GameLogicManager";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Level = "LevelManager";
  static constexpr const char* Track = "TrackManager";
  static constexpr const char* Asset = "AssetManager";
  static constexpr const char* Display = "DisplayManager";
  static constexpr const char* Net = "NetManager";
  static constexpr const char* PlayerM = "PlayerPrefsManager";
  static constexpr const char* Bundle = "BundleManager";
  static constexpr const char* Launch = "LaunchManager";
  static constexpr const char* Platform = "PlatformManager";
  static constexpr const char* HttpTest = "HttpTestManager";

  static constexpr const char* kAll[] = {Const,   Lua, Game,    Resource, Level,  Track,    Asset,
                                         Display, Net, PlayerM, Bundle,   Launch, Platform, HttpTest};
  static constexpr int kCount = static_cast<int>(sizeof kAll / sizeof kAll[0]);
  // The position of one of the keys above (the same constant, not only the same text).
  static constexpr int IndexOf(const char* key) {
    for (int i = 0; i < kCount; ++i)
      if (kAll[i] == key) return i;
    return -1;
  }
};

}  // namespace Kelmora
