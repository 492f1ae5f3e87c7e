/*
 * Keeps process-wide application settings in one static State and derives paths and device facts
 * from them. The persistent path, device model and identifier are worked out on first read if
 * still empty, then kept. The streaming assets path is instead rebuilt on each call from the
 * platform and data path, unless an override is set. Quit holds no state and passes the request to
 * the current world.
 */
#include "engine/core/application.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/world.h"

namespace engine {
namespace {
struct State {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string persistent, data, model, unique_id;
  bool focused = true;
  bool multi_touch = true;
  bool run_in_background = false;
  int sleep_timeout = -2;
};
// A function-local static is built on first use, so these settings also work when called from
// another file's static initialiser.
State& S() {
  static State s;
  return s;
}
}  // namespace

RuntimePlatform Application::platform() { return S().platform; }
void Application::set_platform(RuntimePlatform p) { S().platform = p; }
// Any value other than LinuxPlayer counts as mobile, including one added to the enum later.
bool Application::isMobilePlatform() { return S().platform != RuntimePlatform::LinuxPlayer; }

// Matching is exact and case-sensitive, with "linux" and "ios" accepted as aliases. When it
// returns false, *out is left untouched.
bool Application::ParsePlatform(const std::string& t, RuntimePlatform* out) {
  if (t == "desktop" || t == "linux")
    *out = RuntimePlatform::LinuxPlayer;
  else if (t == "android")
    *out = RuntimePlatform::Android;
  else if (t == "iphone" || t == "ios")
    *out = RuntimePlatform::IPhonePlayer;
  else
    return false;
  return true;
}

const char* Application::PlatformName(RuntimePlatform p) {
  switch (p) {
    case RuntimePlatform::Android:
      return "Android";
    case RuntimePlatform::IPhonePlayer:
      return "IPhonePlayer";
    default:
      return "LinuxPlayer";
  }
}

// The result refers to the stored string itself, so a later set_persistentDataPath changes what a
// held reference shows.
const std::string& Application::persistentDataPath() {
  if (S().persistent.empty()) S().persistent = DefaultPersistentDataPath();
  return S().persistent;
}
void Application::set_persistentDataPath(std::string p) { S().persistent = std::move(p); }
const std::string& Application::dataPath() { return S().data; }
void Application::set_dataPath(std::string p) { S().data = std::move(p); }

const std::string& Application::deviceModel() {
  if (S().model.empty()) {
    utsname u{};
    // Joins system name and machine type, for example "Linux x86_64".
    S().model = uname(&u) == 0 ? std::string(u.sysname) + " " + u.machine : "Desktop";
  }
  return S().model;
}
const std::string& Application::deviceUniqueIdentifier() {
  if (S().unique_id.empty()) S().unique_id = MachineIdentifier();
  return S().unique_id;
}
// An empty argument makes the next read work out that value again.
void Application::set_device(std::string model, std::string unique_id) {
  S().model = std::move(model);
  S().unique_id = std::move(unique_id);
}

bool Application::isFocused() { return S().focused; }
void Application::set_focused(bool f) { S().focused = f; }
bool Application::runInBackground() { return S().run_in_background; }
void Application::set_runInBackground(bool v) { S().run_in_background = v; }
bool Application::multiTouchEnabled() { return S().multi_touch; }
void Application::set_multiTouchEnabled(bool v) { S().multi_touch = v; }
int Application::sleepTimeout() { return S().sleep_timeout; }
void Application::set_sleepTimeout(int v) { S().sleep_timeout = v; }

void Application::Quit(int exit_code) {
  // Without a current world the call does nothing.
  if (World* w = World::Current()) w->RequestQuit(exit_code);
}

std::string Application::DefaultPersistentDataPath() {
  // A variable that is set but empty counts as unset, which avoids a path starting at the root.
  // With only HOME=/home/me the result is /home/me/.local/share/kelmora.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kelmora";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/kelmora";
  return "./kelmora-data";
}

std::string Application::MachineIdentifier() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  // A missing or empty file leaves id empty, so all such machines share the identifier made from
  // this fallback text.
  if (id.empty()) id = "kelmora-desktop";
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // SHA-1 writes 20 bytes, so the identifier has 40 hex digits.
  EVP_Digest(id.data(), id.size(), md, &len, EVP_sha1(), nullptr);
  std::ostringstream out;
  static const char* hex = "0123456789abcdef";
  // The high four bits come first: byte 0xAF is written as "a" then "f".
  for (unsigned i = 0; i < len; ++i) out << hex[md[i] >> 4] << hex[md[i] & 15];
  return out.str();
}

namespace {
std::string& StreamingOverride() {
  static std::string path;
  return path;
}
}  // namespace

std::string Application::streamingAssetsPath() {
  if (!StreamingOverride().empty()) return StreamingOverride();
  switch (platform()) {
    case RuntimePlatform::Android:
      return "jar:file://" + dataPath() + "!/assets";
    case RuntimePlatform::IPhonePlayer:
      return dataPath() + "/Raw";
    default:
      return dataPath() + "/StreamingAssets";
  }
}

void Application::set_streamingAssetsPath(std::string path) { StreamingOverride() = std::move(path); }

}  // namespace engine
