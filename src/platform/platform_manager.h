/*
 * Each request method fetches the implementation through CurrentPlatform(), which creates it if
 * needed, and hands the arguments on unchanged. Leaving the game has two routes: OnGameExit lets
 * the implementation decide how to ask, while ForceExit and OnReponseGameExit quit the application
 * directly.
 */
#pragma once
// The scripts' door to the channel SDK: picks the implementation for the platform once and
// forwards every request to it; turns the back key into an exit request; delivers the SDK's
// queued callbacks once per frame.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "platform/sdk_api.h"

namespace Kelmora {

class PlatformManager : public engine::Component {
  ENGINE_OBJECT(PlatformManager, engine::Component)

 public:
  // Not null, since the editor variant is the fallback. The component owns the object, so the
  // pointer must not be deleted or kept beyond the component's life.
  ISDKApi* CurrentPlatform();

  // Read afresh on each call, so after a change of the constant it can differ from what the
  // implementation was chosen by.
  bool UseSDK() const;
  void OnAccountLogin() { CurrentPlatform()->OnAccountLogin(); }
  void OnAccountLogout() { CurrentPlatform()->OnAccountLogout(); }
  void OnGameExit() { CurrentPlatform()->OnGameExit(); }
  void GetRealnameInfo() { CurrentPlatform()->GetRealnameInfo(); }
  void EnterRealName() { CurrentPlatform()->EnterRealName(); }
  void OnCreateRole(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                    const std::string& serverName, const std::string& createtime) {
    CurrentPlatform()->OnCreateRole(roleID, roleName, serverID, serverName, createtime);
  }
  void OnEnterGame(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                   const std::string& serverName, const std::string& roleBalance,
                   const std::string& roleLevel, const std::string& createtime) {
    CurrentPlatform()->OnEnterGame(roleID, roleName, serverID, serverName, roleBalance, roleLevel,
                                   createtime);
  }
  void OnUpdateRole(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                    const std::string& serverName, const std::string& roleBalance,
                    const std::string& roleLevel, const std::string& createtime) {
    CurrentPlatform()->OnUpdateRole(roleID, roleName, serverID, serverName, roleBalance, roleLevel,
                                    createtime);
  }
  void OpenToolBar(bool flag) { CurrentPlatform()->OpenToolBar(flag); }
  std::string GetDeviceID() { return CurrentPlatform()->GetDeviceUUID(); }
  void ForceExit();
  void OnReponseGameExit() { ForceExit(); }
  // Does nothing, but it is registered in Reflect, so scripts can call it on any platform.
  void OnIOSInit(const std::string&) {}

  void Update() override;

  static void Reflect(engine::ClassBuilder<PlatformManager>& c);

 private:
  // Empty until the first CurrentPlatform() call.
  std::unique_ptr<ISDKApi> _platform;
};

}  // namespace Kelmora
