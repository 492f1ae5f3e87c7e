/*
 * Stores each setting the host passes in and logs it; no crash is caught here, and enabling the
 * exception handler only sets a flag. The calls do not check one another, so defaults are accepted
 * before or after Init.
 */
#include "sdk/crash_reporter.h"

#include "engine/core/log.h"

namespace sdk {

CrashReporter& CrashReporter::Instance() {
  static CrashReporter reporter;
  return reporter;
}

void CrashReporter::SetDefaults(const std::string& channel, const std::string& version,
                                const std::string& user, int delay) {
  defaults_ = {channel, version, user, delay};
  engine::Log::InfoF("[crash] defaults channel={} version={} user={} delay={}", channel,
                     version.empty() ? "(none)" : version, user, delay);
}

void CrashReporter::SetDebugMode(bool on) {
  debug_mode_ = on;
  engine::Log::InfoF("[crash] debug mode {}", on ? "on" : "off");
}

void CrashReporter::Init(const std::string& app_id) {
  initialised_ = true;
  app_id_ = app_id;
  engine::Log::InfoF("[crash] init app={}", app_id);
}

void CrashReporter::EnableExceptionHandler() {
  exception_handler_ = true;
  engine::Log::Info("[crash] exception handler enabled");
}

// Kept apart from the user in defaults_, which stays as SetDefaults left it.
void CrashReporter::SetUserId(const std::string& user) {
  user_id_ = user;
  engine::Log::InfoF("[crash] user {}", user);
}

void CrashReporter::Reset() { *this = CrashReporter(); }

}  // namespace sdk
