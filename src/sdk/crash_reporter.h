#pragma once
// Desktop stand-in of the crash reporter: it keeps what it is given and logs it, so development
// starts and tests can see the calls the host makes.
#include <string>

namespace sdk {

class CrashReporter {
 public:
  struct Defaults {
    std::string channel;
    std::string version;
    std::string user;
    int delay = 0;
  };

  static CrashReporter& Instance();

  void SetDefaults(const std::string& channel, const std::string& version, const std::string& user,
                   int delay);
  void SetDebugMode(bool on);
  void Init(const std::string& app_id);
  void EnableExceptionHandler();
  void SetUserId(const std::string& user);

  const Defaults& defaults() const { return defaults_; }
  bool debug_mode() const { return debug_mode_; }
  bool initialised() const { return initialised_; }
  const std::string& app_id() const { return app_id_; }
  bool exception_handler() const { return exception_handler_; }
  const std::string& user_id() const { return user_id_; }
  void Reset();

 private:
  Defaults defaults_;
  bool debug_mode_ = false;
  bool initialised_ = false;
  bool exception_handler_ = false;
  std::string app_id_, user_id_;
};

}  // namespace sdk
