#pragma once
// The one registry of managers. Every manager is a component on the registry's own object.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reference_changes.h"
#include "engine/core/task.h"
#include "host/manager_name.h"

namespace Kelmora {

class GameEntry;
class ConstManager;
class LuaManager;
class GameLogicManager;
class ResourceManager;
class LevelManager;
class TrackManager;
class AssetManager;
class DisplayManager;
class NetManager;
class PlayerPrefsManager;
class BundleManager;
class LaunchManager;
class PlatformManager;
class HttpTestManager;

class GameFacade : public engine::Component {
  ENGINE_OBJECT(GameFacade, engine::Component)

 public:
  static GameFacade* Instance() { return instance_.get(); }

  // Registers a new T under the key unless the key is taken (then the first one stays).
  template <typename T>
  T* AddManager(const std::string& typeName) {
    if (auto it = _managers.find(typeName); it != _managers.end()) return engine::Cast<T>(it->second.get());
    // Registered before the component's creation work runs, so a manager that looks up the
    // registry during its own creation finds itself.
    T* m = AddDeferred<T>();
    engine::MarkReferencesChanged();
    _managers[typeName] = engine::Handle<engine::Component>(m);
    order_.push_back(typeName);
    gameObject()->AwakePending();
    return m;
  }

  // Absent key: nothing. A manager of another type is a programming error.
  template <typename T>
  // `known`: the key's ManagerName::IndexOf, whose entry is then looked up once (entries are
  // never erased or replaced, and a map's entries stay where they are).
  T* GetManager(std::string_view typeName, int known = -1) const {
    const engine::Handle<engine::Component>* entry = known >= 0 ? known_[known] : nullptr;
    if (!entry) {
      auto it = _managers.find(typeName);
      if (it == _managers.end()) return nullptr;
      entry = &it->second;
      if (known >= 0) known_[known] = entry;
    }
    engine::Component* c = entry->get();
    if (!c) return nullptr;
    T* t = engine::Cast<T>(c);
    if (!t)
      throw std::logic_error("manager '" + std::string(typeName) + "' is a " + c->GetType().name() +
                             ", not a " + T::StaticType().name());
    return t;
  }

  ResourceManager* GetResourceManager() const;
  LuaManager* GetLuaManager() const;
  GameLogicManager* GetGameLogicManager() const;
  LevelManager* GetLevelManager() const;
  ConstManager* GetConstManager() const;
  TrackManager* GetTrackManager() const;
  AssetManager* GetAssetManager() const;
  DisplayManager* GetDisplayManager() const;
  NetManager* GetNetManager() const;
  BundleManager* GetBundleManager() const;
  LaunchManager* GetLaunchManager() const;
  PlayerPrefsManager* GetPlayerManager() const;
  PlatformManager* GetPlatformManager() const;
  HttpTestManager* GetHttpTestManager() const;

  // What classes of host/ and platform/ ask of the launch and the bundle manager, which sit above
  // them; defined with the typed accessors, the one place below those folders that names them.
  // Each does nothing when its manager is not registered.
  void StartLaunch() const;
  void NotifySDKInited() const;
  void NotifyPrivacyAgree(bool granted) const;
  bool HasBundleManager() const { return GetBundleManager() != nullptr; }
  // `error`: set when the scene's bundle or a dependency cannot be opened.
  engine::Task LoadBundledScene(std::string sceneName, std::string* error = nullptr) const;
  void UnloadBundledScene(const std::string& sceneName) const;

  // The scripts' forms, with the manager's class named by the key: the registered manager, or
  // (AddManager) a new component of the class of that name, registered under it.
  engine::Component* AddManagerByName(const std::string& typeName);
  engine::Component* GetManagerByName(const std::string& typeName) const;

  void InitManagers();
  void InitConst(GameEntry* entry);
  // Keys in registration order.
  const std::vector<std::string>& registration_order() const { return order_; }

  // Holders for the scripts; host code neither sets nor reads them.
  engine::Handle<GameEntry> Entry;
  bool Reboot = false;

  void Awake() override;
  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<GameFacade>& c);

  using ManagerMap = std::map<std::string, engine::Handle<engine::Component>, std::less<>>;
  const ManagerMap& managers() const { return _managers; }
  // Host code and tests: the registration under `typeName` becomes `m` (a stand-in manager).
  void ReplaceManager(const std::string& typeName, engine::Component* m);

 private:
  // Ordered by a transparent comparison: the accessors look up a key without making a string.
  // Private: every change of a registration marks the reference change (the properties are stable).
  ManagerMap _managers;
  // The entries of the typed accessors' keys, by ManagerName::IndexOf.
  mutable const engine::Handle<engine::Component>* known_[ManagerName::kCount] = {};
  template <typename T>
  T* AddDeferred() {
    gameObject()->set_defer_awake(true);
    T* m = gameObject()->AddComponent<T>();
    return m;
  }
  static engine::Handle<GameFacade> instance_;
  std::vector<std::string> order_;
};

}  // namespace Kelmora
