/*
 * PlatformManager holds one of these objects and calls it through ISDKApi, so scripts need not
 * know which variant runs. MobilePlatformManager implements everything but OnEnterGame and
 * therefore stays abstract; its two subclasses add that method and finish it with ReportEnterGame.
 * Apart from the device id, the methods return nothing, and what scripts learn of the outcome
 * comes as events.
 */
#pragma once
// The channel SDK's services as the scripts reach them, one implementation per platform.
#include <string>

namespace Kelmora {

// A new pure virtual method needs a body in EditorPlatformManager and in the mobile base or both
// of its subclasses; otherwise PlatformManager can no longer create them.
class ISDKApi {
 public:
  // PlatformManager destroys the implementation through a pointer to this base, which is undefined
  // behaviour without a virtual destructor.
  virtual ~ISDKApi() = default;
  virtual void OnAccountLogin() = 0;
  virtual void OnAccountLogout() = 0;
  virtual void OnGameExit() = 0;
  virtual void OnCreateRole(const std::string& roleID, const std::string& roleName,
                            const std::string& serverID, const std::string& serverName,
                            const std::string& createtime) = 0;
  // Takes the same seven strings in the same order as OnUpdateRole; just the method called tells
  // the SDK whether the role entered the game or changed.
  virtual void OnEnterGame(const std::string& roleID, const std::string& roleName,
                           const std::string& serverID, const std::string& serverName,
                           const std::string& roleBalance, const std::string& roleLevel,
                           const std::string& createtime) = 0;
  virtual void OnUpdateRole(const std::string& roleID, const std::string& roleName,
                            const std::string& serverID, const std::string& serverName,
                            const std::string& roleBalance, const std::string& roleLevel,
                            const std::string& createtime) = 0;
  // The one request with a direct answer, so an implementation must have the value at hand and
  // cannot wait for a callback.
  virtual std::string GetDeviceUUID() = 0;
  // True shows the toolbar and false hides it.
  virtual void OpenToolBar(bool flag) = 0;
  virtual void GetRealnameInfo() = 0;
  virtual void EnterRealName() = 0;
};

// The phones' variants differ only in what entering the game asks of the SDK.
class MobilePlatformManager : public ISDKApi {
 public:
  void OnAccountLogin() override;
  void OnAccountLogout() override;
  void OnGameExit() override;
  void OnCreateRole(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                    const std::string& serverName, const std::string& createtime) override;
  void OnUpdateRole(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                    const std::string& serverName, const std::string& roleBalance,
                    const std::string& roleLevel, const std::string& createtime) override;
  std::string GetDeviceUUID() override;
  void OpenToolBar(bool flag) override;
  void GetRealnameInfo() override;
  void EnterRealName() override;

 protected:
  // Protected because it is a building block for subclasses and not a request of its own: scripts
  // reach it through OnEnterGame, which may do platform work first.
  void ReportEnterGame(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                       const std::string& serverName, const std::string& roleBalance,
                       const std::string& roleLevel, const std::string& createtime);
};

class AndroidPlatformManager : public MobilePlatformManager {
 public:
  void OnEnterGame(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                   const std::string& serverName, const std::string& roleBalance,
                   const std::string& roleLevel, const std::string& createtime) override;
};

// PlatformManager creates this class by the name as spelled here, so a rename has to cover both
// places.
class IosPlatformNanager : public MobilePlatformManager {
 public:
  void OnEnterGame(const std::string& roleID, const std::string& roleName, const std::string& serverID,
                   const std::string& serverName, const std::string& roleBalance,
                   const std::string& roleLevel, const std::string& createtime) override;
};

// Any start without the SDK: the scripts use their own login and exit screens.
class EditorPlatformManager : public ISDKApi {
 public:
  void OnAccountLogin() override;
  void OnAccountLogout() override;
  void OnGameExit() override;
  // The role reports have empty bodies because there is no SDK to receive them. Scripts may still
  // send them without checking the platform first.
  void OnCreateRole(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
  void OnEnterGame(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&, const std::string&) override {}
  void OnUpdateRole(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&) override {}
  std::string GetDeviceUUID() override;
  // The toolbar and real-name requests are accepted and ignored too. No event follows, so a script
  // that waits for a real-name result will not get one from this variant.
  void OpenToolBar(bool) override {}
  void GetRealnameInfo() override {}
  void EnterRealName() override {}
};

}  // namespace Kelmora
