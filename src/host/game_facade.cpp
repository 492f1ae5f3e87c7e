/*
 * Creates the managers as components of one object, keeps them under string keys and gives host
 * code and scripts access to them. Awake publishes the instance and then registers the built-in
 * managers; typed accessors, name lookups and the launch and bundle helpers then go through the
 * same map. Changes to the instance or to a registration are marked, because the script properties
 * declared stable rely on that mark.
 */
#include "host/game_facade.h"

#include "assets/asset_manager.h"
#include "assets/bundle_manager.h"
#include "assets/resource_manager.h"
#include "host/const_manager.h"
#include "host/display_manager.h"
#include "host/game_entry.h"
#include "host/game_logic_manager.h"
#include "host/level_manager.h"
#include "host/lua_manager.h"
#include "host/player_prefs_manager.h"
#include "host/track_manager.h"
#include "launch/http_test_manager.h"
#include "launch/launch_manager.h"
#include "net/net_manager.h"
#include "platform/platform_manager.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(GameFacade, "Kelmora.GameFacade")

engine::Handle<GameFacade> GameFacade::instance_;

void GameFacade::Awake() {
  engine::MarkReferencesChanged();
  // Set before the managers are made, since their creation work runs inside InitManagers and may
  // ask for Instance().
  instance_ = engine::Handle<GameFacade>(this);
  InitManagers();
}

void GameFacade::OnDestroy() {
  // A facade that is no longer the current one must not clear the handle of the one that took its
  // place.
  if (instance_.get() == this) {
    engine::MarkReferencesChanged();
    instance_ = nullptr;
  }
}

void GameFacade::InitManagers() {
  // The order matters: AddManager runs a manager's creation work before the next one is
  // registered, so during that work a manager can find itself and those above it, but not those
  // below. Calling this again is harmless, as a taken key keeps its first manager.
  AddManager<class ConstManager>(ManagerName::Const);
  AddManager<class LuaManager>(ManagerName::Lua);
  AddManager<class GameLogicManager>(ManagerName::Game);
  AddManager<class ResourceManager>(ManagerName::Resource);
  AddManager<class LevelManager>(ManagerName::Level);
  AddManager<class TrackManager>(ManagerName::Track);
  AddManager<class AssetManager>(ManagerName::Asset);
  AddManager<class DisplayManager>(ManagerName::Display);
  AddManager<class NetManager>(ManagerName::Net);
  AddManager<class PlayerPrefsManager>(ManagerName::PlayerM);
  AddManager<class BundleManager>(ManagerName::Bundle);
  AddManager<class LaunchManager>(ManagerName::Launch);
  AddManager<class PlatformManager>(ManagerName::Platform);
  AddManager<class HttpTestManager>(ManagerName::HttpTest);
}

engine::Component* GameFacade::AddManagerByName(const std::string& typeName) {
  if (auto* m = GetManagerByName(typeName)) return m;
  if (_managers.count(typeName)) return nullptr;  // registered, but its component is gone
  engine::Component* m = gameObject()->AddComponent(typeName);
  if (!m) return nullptr;
  engine::MarkReferencesChanged();
  // Registered after AddComponent has succeeded, so a name that yields no component leaves no
  // entry behind and can be tried again.
  _managers[typeName] = engine::Handle<engine::Component>(m);
  order_.push_back(typeName);
  return m;
}

void GameFacade::ReplaceManager(const std::string& typeName, engine::Component* m) {
  engine::MarkReferencesChanged();
  // An existing entry is assigned in place. The pointers that GetManager keeps in known_ therefore
  // stay valid and see the new manager, and the key keeps its position in the registration order.
  auto [it, added] = _managers.insert_or_assign(typeName, engine::Handle<engine::Component>(m));
  if (added) order_.push_back(typeName);
}

engine::Component* GameFacade::GetManagerByName(const std::string& typeName) const {
  auto it = _managers.find(typeName);
  // Null means either an unknown key or a component that is gone; AddManagerByName tells the two
  // apart by counting the key.
  return it == _managers.end() ? nullptr : it->second.get();
}

void GameFacade::InitConst(GameEntry* entry) {
  if (auto* c = GetConstManager()) c->Init(entry);
}

// KELMORA_ACCESSOR(LuaManager, Lua) defines GetLuaManager, which looks up ManagerName::Lua. The
// index passed with the key lets GetManager go through the map once and use the kept entry
// afterwards.
#define KELMORA_ACCESSOR(Type, Key)                                                          \
  class Type* GameFacade::Get##Type() const {                                                \
    return GetManager<class Type>(ManagerName::Key, ManagerName::IndexOf(ManagerName::Key)); \
  }
KELMORA_ACCESSOR(ResourceManager, Resource)
KELMORA_ACCESSOR(LuaManager, Lua)
KELMORA_ACCESSOR(GameLogicManager, Game)
KELMORA_ACCESSOR(LevelManager, Level)
KELMORA_ACCESSOR(ConstManager, Const)
KELMORA_ACCESSOR(TrackManager, Track)
KELMORA_ACCESSOR(AssetManager, Asset)
KELMORA_ACCESSOR(DisplayManager, Display)
KELMORA_ACCESSOR(NetManager, Net)
KELMORA_ACCESSOR(BundleManager, Bundle)
KELMORA_ACCESSOR(LaunchManager, Launch)
KELMORA_ACCESSOR(PlatformManager, Platform)
KELMORA_ACCESSOR(HttpTestManager, HttpTest)
#undef KELMORA_ACCESSOR
PlayerPrefsManager* GameFacade::GetPlayerManager() const {
  // Written out by hand because the macro would name it GetPlayerPrefsManager.
  return GetManager<PlayerPrefsManager>(ManagerName::PlayerM, ManagerName::IndexOf(ManagerName::PlayerM));
}

void GameFacade::StartLaunch() const {
  if (auto* launch = GetLaunchManager()) launch->Launch();
}
void GameFacade::NotifySDKInited() const {
  if (auto* launch = GetLaunchManager()) launch->SDKInited();
}
void GameFacade::NotifyPrivacyAgree(bool granted) const {
  if (auto* launch = GetLaunchManager()) launch->CheckPrivacyAgree(granted);
}
engine::Task GameFacade::LoadBundledScene(std::string sceneName, std::string* error) const {
  // The name is taken by value so that the coroutine owns it while suspended. The error pointer is
  // just passed on, so the caller's string must outlive the task.
  if (auto* bundles = GetBundleManager()) co_await bundles->LoadScene(std::move(sceneName), error);
}
void GameFacade::UnloadBundledScene(const std::string& sceneName) const {
  if (auto* bundles = GetBundleManager()) bundles->UnloadScene(sceneName);
}

void GameFacade::Reflect(engine::ClassBuilder<GameFacade>& c) {
  // Stable: the instance and the registrations change only in Awake, OnDestroy, AddManager and
  // ReplaceManager, which mark it.
  c.StaticProperty("Instance", [] { return GameFacade::Instance(); }).Stable();
  // The scripts reach every manager but the four that stay host-only (LuaManager, BundleManager,
  // LaunchManager, HttpTestManager): those have no property here and no script-facing member of
  // their own, so GetManager gives them to scripts as plain components.
  c.Property("ResourceManager", &GameFacade::GetResourceManager).Stable();
  c.Property("GameLogicManager", &GameFacade::GetGameLogicManager).Stable();
  c.Property("LevelManager", &GameFacade::GetLevelManager).Stable();
  c.Property("ConstManager", &GameFacade::GetConstManager).Stable();
  c.Property("TrackManager", &GameFacade::GetTrackManager).Stable();
  c.Property("AssetManager", &GameFacade::GetAssetManager).Stable();
  c.Property("DisplayManager", &GameFacade::GetDisplayManager).Stable();
  c.Property("NetManager", &GameFacade::GetNetManager).Stable();
  c.Property("PlayerManager", &GameFacade::GetPlayerManager).Stable();
  c.Property("PlatformManager", &GameFacade::GetPlatformManager).Stable();
  // Not marked stable: the setter, like host code, can change Entry without marking a reference
  // change.
  c.Property(
      "Entry", [](GameFacade& f) { return f.Entry.get(); }, [](GameFacade& f, GameEntry* e) { f.Entry = e; });
  c.Field("Reboot", &GameFacade::Reboot);
  // Scripts name the manager's class by its key, so they get the string forms and not the
  // templates.
  c.Method("AddManager", &GameFacade::AddManagerByName);
  c.Method("GetManager", &GameFacade::GetManagerByName);
  c.Method("InitManagers", &GameFacade::InitManagers);
  c.Method("InitConst", &GameFacade::InitConst);
}

}  // namespace Kelmora
