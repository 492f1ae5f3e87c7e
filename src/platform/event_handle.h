#pragma once
// Takes the channel SDK's callbacks (on the main thread) and turns them into script events and
// into the launch's signals. The first one started is the SDK's listener for the whole run: its
// object is kept across scene loads, since the SDK answers logins long after the start scene is
// gone. One that starts while it lives (a restarted launch loads the start scene again) stays idle.
#include <string>

#include "engine/core/component.h"
#include "sdk/channel_sdk.h"

namespace Kelmora {

class EventHandle : public engine::Component, public sdk::ChannelListener {
  ENGINE_OBJECT(EventHandle, engine::Component)

 public:
  void Start() override;
  void OnDestroy() override;

  static void GrandPermissions();
  static bool CheckPermissions();

  void onInitSuccess() override;
  void onInitFailed(const std::string& msg) override;
  void onPermissionResult(bool granted) override;
  void onLoginSuccess(const sdk::ChannelUser& user) override;
  void onSwitchAccountSuccess(const sdk::ChannelUser& user) override;
  void onLoginFailed(const std::string& msg) override;
  void onLogoutSuccess() override;
  void onExitSuccess() override;
  void onSucceed(const std::string& info) override;
  void onFailed(const std::string& msg) override;
  void onGetRealNameInfoSuccessed(const std::string& info) override;
  void onGetRealNameInfoFailed(const std::string& msg) override;

  // For controls; nothing in the host calls them.
  void onExitConfirm();
  void onExitCancel() {}
  void onShowToolbar();
  void onHideToolbar();
  void onEnterUserCenter();
  void onEnterBBS();
  void onEnterCustomer();
  void onPauseGame();
  void onResumeGame();
  void onUserId();
  void onChannelType();
  void onFuctionSupport(int type);
  void onGetConfigValue(const std::string& key);
  void ongetDeviceId() {}

  static void showLog(const std::string& title, const std::string& message);
  // The listener the SDK calls, or null before one started (or after it was destroyed).
  static EventHandle* Current();

  static void Reflect(engine::ClassBuilder<EventHandle>& c);

 private:
  static std::string AccountLine(const sdk::ChannelUser& user);
};

}  // namespace Kelmora
