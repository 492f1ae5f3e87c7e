/*
 * Passes channel SDK callbacks on to the scripts as EventManager events, and the init and
 * permission results to GameFacade. The methods registered in Reflect go the other way, from
 * controls into the SDK. Start makes a component the SDK's listener and records it in one
 * process-wide slot; OnDestroy takes both back. That slot decides which instance listens when
 * several exist.
 */
#include "platform/event_handle.h"

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "host/event_manager.h"
#include "host/game_facade.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(EventHandle, "Kelmora.EventHandle")

namespace {
sdk::ChannelSdk& Sdk() { return sdk::ChannelSdk::Instance(); }
// The slot shared by all instances. Being a function-local static, it is built on first use and
// does not depend on the order in which other globals are set up.
engine::Handle<EventHandle>& Listening() {
  static engine::Handle<EventHandle> current;
  return current;
}
}  // namespace

EventHandle* EventHandle::Current() { return Listening().get(); }

void EventHandle::showLog(const std::string& title, const std::string& message) {
  engine::Log::Info("测试输出 === SDK === title: " + title + ", message: " + message);
}

std::string EventHandle::AccountLine(const sdk::ChannelUser& user) {
  // The login token stays out of the log.
  return "uid: " + user.uid + " ,username: " + user.username + ", msg: " + user.message;
}

void EventHandle::Start() {
  EventHandle* current = Current();
  // A living listener keeps its place. One whose destruction is already requested may be replaced,
  // since its OnDestroy can still be to come.
  if (current && current != this && !current->destroy_requested()) return;
  Listening() = engine::Handle<EventHandle>(this);
  // The mark goes on the topmost ancestor, so the component is also kept when it sits on a child
  // object.
  gameObject()->transform()->root()->gameObject()->set_dont_destroy_on_load(true);
  engine::Log::Info("=== SDK === start");
  Sdk().SetListener(this);
}

void EventHandle::OnDestroy() {
  // Only the owner clears the slot: an idle instance, or one already replaced, must not wipe out
  // the current listener. RemoveListener also runs for an instance that never registered, so it
  // has to cope with a listener it does not hold.
  if (Current() == this) Listening() = {};
  Sdk().RemoveListener(this);
}

void EventHandle::GrandPermissions() { Sdk().RequestPermissions(); }
bool EventHandle::CheckPermissions() { return Sdk().CheckPermissions(); }

void EventHandle::onInitSuccess() {
  showLog("onInitSuccess", "");
  // Without a facade the signal is dropped and just the log line remains.
  if (auto* facade = GameFacade::Instance()) facade->NotifySDKInited();
}

void EventHandle::onInitFailed(const std::string& msg) {
  showLog("onInitFailed", "msg: " + msg);
  int channel = Sdk().ChannelType();
  // For these three channel types a failed init asks for the permissions again. With type 15 the
  // request goes out; with type 16 the failure ends in the log.
  if (channel == 15 || channel == 17 || channel == 24) {
    engine::Log::Info("重新初始化 start");
    GrandPermissions();
    engine::Log::Info("重新初始化 end");
  }
}

void EventHandle::onPermissionResult(bool granted) {
  // A refusal is forwarded as well, so the facade must look at the flag and not take the call
  // itself as consent.
  if (auto* facade = GameFacade::Instance()) facade->NotifyPrivacyAgree(granted);
}

void EventHandle::onLoginSuccess(const sdk::ChannelUser& user) {
  showLog("onLoginSuccess", AccountLine(user));
  engine::Log::Error("=== SEND ON LOGIN SUCCESS ===");
  // Script handlers read the arguments by position: uid, token, channel type, device identifier.
  // The token is handed over here although AccountLine keeps it out of the log.
  EventManager::Send("ACCOUNT_SDKLOGIN", {engine::Value(user.uid), engine::Value(user.token),
                                          engine::Value(static_cast<int64_t>(Sdk().ChannelType())),
                                          engine::Value(engine::Application::deviceUniqueIdentifier())});
}

void EventHandle::onSwitchAccountSuccess(const sdk::ChannelUser& user) {
  showLog("onLoginSuccess", AccountLine(user));
  // The logout goes first, so scripts can drop the old account before the new one arrives. Its
  // argument true sets it apart from onLogoutSuccess, which sends the same event with no
  // arguments.
  EventManager::Send("ACCOUNT_SDKLOGOUT", {engine::Value(true)});
  EventManager::Send("ACCOUNT_SDKLOGIN", {engine::Value(user.uid), engine::Value(user.token),
                                          engine::Value(static_cast<int64_t>(Sdk().ChannelType()))});
}

void EventHandle::onLoginFailed(const std::string& msg) {
  showLog("onLoginFailed", "msg: " + msg);
  EventManager::Send("ACCOUNT_SDKLOGIN_FAILED");
}

void EventHandle::onLogoutSuccess() {
  showLog("onLogoutSuccess", "");
  EventManager::Send("ACCOUNT_SDKLOGOUT");
}

void EventHandle::onExitSuccess() {
  showLog("onExitSuccess", "");
  Sdk().EndGame();
}

void EventHandle::onSucceed(const std::string& info) {
  showLog("onSucceed", info);
  engine::Log::Info("测试输出 onSucceed :" + info);
  EventManager::Send("ACCOUNT_SDK_CALL_INFO", {engine::Value(info)});
}

// Ends in the log: unlike onSucceed, no event tells the scripts.
void EventHandle::onFailed(const std::string& msg) {
  showLog("onFailed", "msg: " + msg);
  engine::Log::Info("测试输出 onFailed :" + msg);
}

void EventHandle::onGetRealNameInfoSuccessed(const std::string& info) {
  showLog("onGetRealNameInfoSuccessed", "msg: " + info);
  EventManager::Send("ACCOUNT_REALNAME_SUC", {engine::Value(info)});
}

void EventHandle::onGetRealNameInfoFailed(const std::string& msg) {
  showLog("onGetRealNameInfoFailed", "msg: " + msg);
  EventManager::Send("ACCOUNT_REALNAME_FAIL", {engine::Value(msg)});
}

void EventHandle::onExitConfirm() { Sdk().ShowExitDialog(); }
void EventHandle::onShowToolbar() { Sdk().ShowToolbar(sdk::ChannelSdk::kToolbarBottomLeft); }
void EventHandle::onHideToolbar() { Sdk().HideToolbar(); }
void EventHandle::onEnterUserCenter() { Sdk().CallFunction(sdk::ChannelSdk::kFunctionUserCenter); }
void EventHandle::onEnterBBS() { Sdk().CallFunction(sdk::ChannelSdk::kFunctionForum); }
void EventHandle::onEnterCustomer() { Sdk().CallFunction(sdk::ChannelSdk::kFunctionCustomer); }

void EventHandle::onPauseGame() {
  // Scaled time stands still from here until onResumeGame sets the scale to 1.
  world().time().timeScale = 0;
  Sdk().CallFunction(sdk::ChannelSdk::kFunctionPauseGame);
}

void EventHandle::onResumeGame() { world().time().timeScale = 1; }
void EventHandle::onUserId() { showLog("userId", Sdk().AccountId()); }
void EventHandle::onChannelType() { showLog("channelType", std::to_string(Sdk().ChannelType())); }
void EventHandle::onFuctionSupport(int type) {
  showLog("fuctionSupport", Sdk().IsFunctionSupported(type) ? "yes" : "no");
}
void EventHandle::onGetConfigValue(const std::string& key) {
  showLog("onGetConfigValue", key + ": " + Sdk().ConfigValue(key));
}

// These strings are the names callers bind to, so their spelling, as in onFuctionSupport, is part
// of the interface. The SDK's callbacks are not registered, because they arrive through the
// ChannelListener interface.
void EventHandle::Reflect(engine::ClassBuilder<EventHandle>& c) {
  c.StaticMethod("GrandPermissions", &EventHandle::GrandPermissions);
  c.StaticMethod("CheckPermissions", &EventHandle::CheckPermissions);
  c.Method("onExitConfirm", &EventHandle::onExitConfirm);
  c.Method("onExitCancel", &EventHandle::onExitCancel);
  c.Method("onShowToolbar", &EventHandle::onShowToolbar);
  c.Method("onHideToolbar", &EventHandle::onHideToolbar);
  c.Method("onEnterUserCenter", &EventHandle::onEnterUserCenter);
  c.Method("onEnterBBS", &EventHandle::onEnterBBS);
  c.Method("onEnterCustomer", &EventHandle::onEnterCustomer);
  c.Method("onPauseGame", &EventHandle::onPauseGame);
  c.Method("onResumeGame", &EventHandle::onResumeGame);
  c.Method("onUserId", &EventHandle::onUserId);
  c.Method("onChannelType", &EventHandle::onChannelType);
  c.Method("onFuctionSupport", &EventHandle::onFuctionSupport);
  c.Method("onGetConfigValue", &EventHandle::onGetConfigValue);
  c.Method("ongetDeviceId", &EventHandle::ongetDeviceId);
}

}  // namespace Kelmora
