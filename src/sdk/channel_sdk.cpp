/*
 * Plays the channel's side of the conversation with the host. A host call is recorded, then
 * answered from the configured fields, mostly through a Fire method that queues a closure; Deliver
 * later runs the closures on the registered listener. State such as the account id changes when
 * the answer is queued, so it can be ahead of what the listener has heard. Configure sets most of
 * the answers from one line of text.
 */
#include "sdk/channel_sdk.h"

#include <charconv>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace sdk {

ChannelSdk& ChannelSdk::Instance() {
  static ChannelSdk channel;
  return channel;
}

// Const so that the query methods can record as well; calls_ is mutable for this. The text is
// logged before it is moved away.
void ChannelSdk::Record(std::string call) const {
  engine::Log::Info("[channel] " + call);
  calls_.push_back(std::move(call));
}

// The init answer is queued, not called from here, so the listener hears it at the next Deliver.
// With InitAnswer::None nothing is queued and the host keeps waiting.
void ChannelSdk::SetListener(ChannelListener* listener) {
  Record("SetListener");
  listener_ = listener;
  if (init_answer_ == InitAnswer::Success) FireInitSuccess();
  if (init_answer_ == InitAnswer::Failure) FireInitFailed(init_failure_);
}

void ChannelSdk::RemoveListener(ChannelListener* listener) {
  // A listener that has already been replaced cannot unhook its successor or drop the successor's
  // callbacks.
  if (listener_ != listener) return;
  listener_ = nullptr;
  pending_.clear();
}

void ChannelSdk::RequestPermissions() {
  Record("RequestPermissions");
  // The answer is fixed now: a later set_permissions does not change a callback already in the
  // queue.
  bool granted = permissions_;
  Queue([granted](ChannelListener& l) { l.onPermissionResult(granted); });
}

bool ChannelSdk::CheckPermissions() const {
  Record("CheckPermissions");
  return permissions_;
}

void ChannelSdk::Login() {
  Record("Login");
  // An empty uid is the mark for a failed login; a failure leaves account_id_ as it was.
  if (login_user_.uid.empty())
    FireLoginFailed(login_failure_);
  else
    FireLogin(login_user_);
}

void ChannelSdk::Logout() {
  Record("Logout");
  FireLogout();
}

bool ChannelSdk::HasExitDialog() const {
  Record("HasExitDialog");
  return exit_dialog_;
}

void ChannelSdk::ShowExitDialog() {
  Record("ShowExitDialog");
  // The stand-in's dialog is confirmed at once.
  FireExitConfirmed();
}

void ChannelSdk::EndGame() {
  Record("EndGame");
  game_ended_ = true;
  engine::Application::Quit();
}

void ChannelSdk::ShowToolbar(int place) {
  Record("ShowToolbar " + std::to_string(place));
  toolbar_shown_ = true;
}

void ChannelSdk::HideToolbar() {
  Record("HideToolbar");
  toolbar_shown_ = false;
}

void ChannelSdk::CallFunction(int code) { Record("CallFunction " + std::to_string(code)); }

bool ChannelSdk::IsFunctionSupported(int code) const {
  Record("IsFunctionSupported " + std::to_string(code));
  return supported_.count(code) != 0;
}

void ChannelSdk::RoleCreated(const RoleRecord& role) { Record("RoleCreated " + role.roleId); }
void ChannelSdk::GameEntered(const RoleRecord& role) { Record("GameEntered " + role.roleId); }
void ChannelSdk::RoleUpdated(const RoleRecord& role) { Record("RoleUpdated " + role.roleId); }

void ChannelSdk::RealNameInfo() {
  Record("RealNameInfo");
  FireRealName(realname_ok_, realname_text_);
}

void ChannelSdk::RealNameEntry() { Record("RealNameEntry"); }

std::string ChannelSdk::AccountId() const {
  Record("AccountId");
  return account_id_;
}

int ChannelSdk::ChannelType() const {
  Record("ChannelType " + std::to_string(channel_type_));
  return channel_type_;
}

std::string ChannelSdk::ChannelName() const {
  Record("ChannelName " + channel_name_);
  return channel_name_;
}

std::string ChannelSdk::ChannelVersion() const {
  Record("ChannelVersion " + channel_version_);
  return channel_version_;
}

std::string ChannelSdk::ConfigValue(const std::string& key) const {
  auto it = config_.find(key);
  // A missing key and a key set to empty text give the same result, and both are logged as
  // "(none)".
  std::string value = it == config_.end() ? std::string() : it->second;
  Record("config " + key + " = " + (value.empty() ? "(none)" : value));
  return value;
}

void ChannelSdk::Deliver() {
  // A callback may queue more; those wait for the next frame.
  size_t n = pending_.size();
  // The queue and listener are tested again each round because a callback may remove the listener
  // or reset the SDK. With no listener, queued callbacks stay for the next one.
  for (size_t i = 0; i < n && !pending_.empty() && listener_; ++i) {
    // Taken off the queue before it runs, so a callback that clears or extends pending_ does not
    // touch the closure being executed.
    auto f = std::move(pending_.front());
    pending_.pop_front();
    f(*listener_);
  }
}

void ChannelSdk::FireInitSuccess() {
  Queue([](ChannelListener& l) { l.onInitSuccess(); });
}
void ChannelSdk::FireInitFailed(const std::string& msg) {
  Queue([msg](ChannelListener& l) { l.onInitFailed(msg); });
}
void ChannelSdk::FireLogin(const ChannelUser& user) {
  // Set at once, so AccountId() returns the new uid even before onLoginSuccess is delivered.
  account_id_ = user.uid;
  Queue([user](ChannelListener& l) { l.onLoginSuccess(user); });
}
void ChannelSdk::FireLoginFailed(const std::string& msg) {
  Queue([msg](ChannelListener& l) { l.onLoginFailed(msg); });
}
void ChannelSdk::FireSwitchAccount(const ChannelUser& user) {
  account_id_ = user.uid;
  Queue([user](ChannelListener& l) { l.onSwitchAccountSuccess(user); });
}
void ChannelSdk::FireLogout() {
  account_id_.clear();
  Queue([](ChannelListener& l) { l.onLogoutSuccess(); });
}
void ChannelSdk::FireExitConfirmed() {
  Queue([](ChannelListener& l) { l.onExitSuccess(); });
}
void ChannelSdk::FireSucceed(const std::string& info) {
  Queue([info](ChannelListener& l) { l.onSucceed(info); });
}
void ChannelSdk::FireFailed(const std::string& msg) {
  Queue([msg](ChannelListener& l) { l.onFailed(msg); });
}
void ChannelSdk::FireRealName(bool success, const std::string& text) {
  Queue([success, text](ChannelListener& l) {
    if (success)
      l.onGetRealNameInfoSuccessed(text);
    else
      l.onGetRealNameInfoFailed(text);
  });
}

// Items are applied from left to right as they are read, so when one throws, those before it stay
// in force. Empty items are skipped, which allows an empty spec and a trailing comma.
void ChannelSdk::Configure(const std::string& spec) {
  size_t start = 0;
  while (start <= spec.size()) {
    size_t comma = spec.find(',', start);
    std::string item = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // After the last item start goes one past the size, which ends the loop. For
    // "init=none,channel=12" it runs 0, 10, then 21 with a size of 20.
    start = comma == std::string::npos ? spec.size() + 1 : comma + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    // Only the first '=' splits, so "token=a=b" gives the value "a=b". A comma cannot be part of a
    // value.
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    auto bad = [&] { throw std::invalid_argument("unknown channel SDK answer '" + item + "'"); };
    auto yes_no = [&]() -> bool {
      if (value != "yes" && value != "no") bad();
      return value == "yes";
    };
    if (eq == std::string::npos) bad();
    if (key == "init") {
      if (value == "success")
        init_answer_ = InitAnswer::Success;
      else if (value == "failure")
        init_answer_ = InitAnswer::Failure;
      else if (value == "none")
        init_answer_ = InitAnswer::None;
      else
        bad();
    } else if (key == "channel") {
      int v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The number must fill the whole value: "12" passes, while "12x" and empty text are refused.
      if (ec != std::errc() || p != value.data() + value.size()) bad();
      channel_type_ = v;
    } else if (key == "login") {
      if (value == "failure")
        login_user_.uid.clear();
      else if (value == "success") {
        // Fills in a uid only if none is there, so "uid=7,login=success" keeps 7. As the uid alone
        // decides the outcome, "login=failure,uid=7" ends as a success.
        if (login_user_.uid.empty()) login_user_.uid = "10001";
      } else {
        bad();
      }
    } else if (key == "uid") {
      login_user_.uid = value;
    } else if (key == "username") {
      login_user_.username = value;
    } else if (key == "token") {
      login_user_.token = value;
    } else if (key == "realname") {
      if (value != "success" && value != "failure") bad();
      realname_ok_ = value == "success";
    } else if (key == "exit-dialog") {
      exit_dialog_ = yes_no();
    } else if (key == "permissions") {
      permissions_ = yes_no();
    } else {
      bad();
    }
  }
}

// Brings back the default answers and drops the queue and the recorded calls; Instance() still
// returns this same object.
void ChannelSdk::Reset() {
  listener_ = nullptr;
  *this = ChannelSdk();
}

}  // namespace sdk
