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
};

}  // namespace Kelmora
