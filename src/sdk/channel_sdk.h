#pragma once
// Desktop stand-in of the store channel's SDK. It answers every call the host makes, logs each
// one, and answers the calls that have callbacks the way it is told (by tests, or by the
// runner's --channel-sdk option): init success or failure, login success or failure, real-name
// answers, the exit dialog, the channel type. Callbacks are queued and delivered on the main
// thread by Deliver(), once per frame, as a real SDK's callbacks arrive after the call returns.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sdk {

struct ChannelUser {
  std::string uid;
  std::string username;
  std::string token;
  std::string message;
};

// The SDK's role record, filled by the host for role reports.
struct RoleRecord {
  std::string serverName, serverId, roleName, roleId, balance, roleLevel, createTime, vipLevel, partyName,
      gender, power, partyId, professionId, partyRoleId, profession, partyRoleName, friendList;
};

// What the SDK calls back; the host's listener implements it.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  virtual void onInitSuccess() = 0;
  virtual void onInitFailed(const std::string& msg) = 0;
  virtual void onPermissionResult(bool granted) = 0;
  virtual void onLoginSuccess(const ChannelUser& user) = 0;
  virtual void onSwitchAccountSuccess(const ChannelUser& user) = 0;
  virtual void onLoginFailed(const std::string& msg) = 0;
  virtual void onLogoutSuccess() = 0;
  virtual void onExitSuccess() = 0;
  virtual void onSucceed(const std::string& info) = 0;
  virtual void onFailed(const std::string& msg) = 0;
  virtual void onGetRealNameInfoSuccessed(const std::string& info) = 0;
  virtual void onGetRealNameInfoFailed(const std::string& msg) = 0;
};

enum class InitAnswer { Success, Failure, None };

class ChannelSdk {
 public:
  // The publisher's own channel, which a desktop build stands in for.
  static constexpr int kDefaultChannelType = 994;
  // Function codes.
  static constexpr int kFunctionForum = 101, kFunctionUserCenter = 102, kFunctionRealNameRegister = 105,
                       kFunctionPauseGame = 107, kFunctionCustomer = 108;
  static constexpr int kToolbarBottomLeft = 5;

  static ChannelSdk& Instance();

  // --- the calls the host makes ---
  // Registering a listener answers the SDK's initialisation as configured.
  void SetListener(ChannelListener* listener);
  void RemoveListener(ChannelListener* listener);
  void RequestPermissions();
  bool CheckPermissions() const;
  void Login();
  void Logout();
  bool HasExitDialog() const;
  void ShowExitDialog();
  void EndGame();
  void ShowToolbar(int place);
  void HideToolbar();
  void CallFunction(int code);
  bool IsFunctionSupported(int code) const;
  void RoleCreated(const RoleRecord& role);
  void GameEntered(const RoleRecord& role);
  void RoleUpdated(const RoleRecord& role);
  void RealNameInfo();
  void RealNameEntry();
  std::string AccountId() const;
  int ChannelType() const;
  std::string ChannelName() const;
  std::string ChannelVersion() const;
  // Empty text for a key the channel does not configure.
  std::string ConfigValue(const std::string& key) const;

  // Runs the queued callbacks (main thread, once per frame).
  void Deliver();

  // --- how the stand-in answers ---
  void set_channel_type(int type) { channel_type_ = type; }
  void set_channel_name(std::string name) { channel_name_ = std::move(name); }
  void set_channel_version(std::string version) { channel_version_ = std::move(version); }
  void SetConfigValue(const std::string& key, std::string value) { config_[key] = std::move(value); }
  void set_init_answer(InitAnswer a, std::string failure_message = "init failed") {
    init_answer_ = a;
    init_failure_ = std::move(failure_message);
  }
  // Login answers a success with this user, or (empty uid) a failure.
  void set_login_user(ChannelUser user) { login_user_ = std::move(user); }
  void set_login_failure(std::string msg) { login_user_ = {}, login_failure_ = std::move(msg); }
  void set_realname_answer(bool success, std::string text) {
    realname_ok_ = success, realname_text_ = std::move(text);
  }
  void set_exit_dialog(bool has) { exit_dialog_ = has; }
  void set_permissions(bool granted) { permissions_ = granted; }
  void set_supported_functions(std::set<int> codes) { supported_ = std::move(codes); }
  // Applies "key=value,key=value": init=success|failure|none, channel=N, login=success|failure,
  // uid=, username=, token=, realname=success|failure, exit-dialog=yes|no, permissions=yes|no.
  // Throws std::invalid_argument naming the item it cannot read.
  void Configure(const std::string& spec);

  // Events the SDK raises on its own (tests stand in for the channel's screens with them).
  void FireInitSuccess();
  void FireInitFailed(const std::string& msg);
  void FireLogin(const ChannelUser& user);
  void FireLoginFailed(const std::string& msg);
  void FireSwitchAccount(const ChannelUser& user);
  void FireLogout();
  void FireExitConfirmed();
  void FireSucceed(const std::string& info);
  void FireFailed(const std::string& msg);
  void FireRealName(bool success, const std::string& text);

  // Every call the host made, in order ("Login", "CallFunction 105", "GameEntered r1", ...).
  const std::vector<std::string>& calls() const { return calls_; }
  bool game_ended() const { return game_ended_; }
  bool toolbar_shown() const { return toolbar_shown_; }
  void Reset();

 private:
  void Record(std::string call) const;
  void Queue(std::function<void(ChannelListener&)> f) { pending_.push_back(std::move(f)); }

  ChannelListener* listener_ = nullptr;
  std::deque<std::function<void(ChannelListener&)>> pending_;
  int channel_type_ = kDefaultChannelType;
  std::string channel_name_ = "desktop";
  std::string channel_version_ = "1.0.0";
  std::map<std::string, std::string> config_;
  InitAnswer init_answer_ = InitAnswer::Success;
  std::string init_failure_ = "init failed";
  ChannelUser login_user_{"10001", "player", "desktop-token", "ok"};
  std::string login_failure_ = "login cancelled";
  std::string account_id_;
  bool realname_ok_ = true;
  std::string realname_text_ = "{\"age\":30,\"verified\":true}";
  bool exit_dialog_ = false;
  bool permissions_ = true;
  std::set<int> supported_ = {kFunctionForum, kFunctionUserCenter, kFunctionRealNameRegister,
                              kFunctionPauseGame, kFunctionCustomer};
  bool game_ended_ = false;
  bool toolbar_shown_ = false;
  mutable std::vector<std::string> calls_;
};

}  // namespace sdk
