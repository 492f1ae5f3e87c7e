/*
 * Looks up display names, store links and store packages by channel code, and gives scripts
 * helpers for opening links, testing for installed packages and copying text. The tables are
 * filled once, from constants and the build settings, when the ChannelInfo instance is first asked
 * for. The package test and the clipboard go through the Java bridge and do real work only on
 * Android, whereas OpenUrl starts a separate program.
 */
#include "launch/channel_info.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "host/build_settings.h"
#include "platform/java_bridge.h"

// posix_spawnp takes the environment as an argument; handing over our own lets the opener see the
// desktop session's variables.
extern char** environ;

namespace Kelmora {

ENGINE_DEFINE_TYPE(ExternalLinkUtility, "Kelmora.ExternalLinkUtility")

ChannelInfo& ChannelInfo::Instance() {
  // Created on first use and never deleted, so it stays usable while other statics are destroyed
  // at exit.
  static ChannelInfo* instance = [] {
    auto* c = new ChannelInfo();
    c->Init();
    return c;
  }();
  return *instance;
}

// Assigns whole maps, so another call replaces the entries instead of adding to them. UC9U, HUAWEI
// and VEXOR4 get no display name, and only VEXOR and IOS have a link and a package.
void ChannelInfo::Init() {
  const auto& settings = BuildSettings::Current();
  using M = CHANNEL_MARKET;
  _CHANNEL_DESCRIPTION = {{M::VEXOR, "TapTap"},      {M::XIAOMI, "小米游戏中心"}, {M::OPPO, "OPPO游戏中心"},
                          {M::VIVO, "VIVO游戏中心"}, {M::C4399, "4399游戏盒子"},  {M::BILIBILI, "bilibil"},
                          {M::YSDK, "应用宝"},       {M::LENOVO, "联想应用商店"}, {M::IOS, "AppStore"}};
  _URL_SCHEME = {{M::VEXOR, settings.store_link_taptap}, {M::IOS, settings.store_link_appstore}};
  _PACK_NAME = {{M::VEXOR, "com.taptap"}, {M::IOS, settings.ios_bundle_identifier}};
  pack_name = settings.default_package_name;
}

namespace {
// The enum has a fixed underlying type, so casting a code it does not list is well defined; such a
// code is simply not found. The pointer leads into the map.
template <typename Map>
const std::string* Lookup(const Map& map, int code) {
  auto it = map.find(static_cast<CHANNEL_MARKET>(code));
  return it == map.end() ? nullptr : &it->second;
}
}  // namespace

// An unknown code gives "" here, while the link and package lookups answer nullopt.
std::string ChannelInfo::GetChannelShowName(int channel_code) const {
  const std::string* s = Lookup(_CHANNEL_DESCRIPTION, channel_code);
  return s ? *s : "";
}

std::optional<std::string> ChannelInfo::MarketURL(int channel_code) const {
  const std::string* s = Lookup(_URL_SCHEME, channel_code);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::string> ChannelInfo::GetMarketPack(int channel_code) const {
  const std::string* s = Lookup(_PACK_NAME, channel_code);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

bool ChannelInfo::IsMarketPackExist(int channel_code) const {
  auto pack = GetMarketPack(channel_code);
  return pack && ExternalLinkUtility::CheckChannelInstalled(*pack);
}

bool ExternalLinkUtility::CheckChannelInstalled(const std::string& identity) {
  // Off Android every identity counts as installed, so IsMarketPackExist then only tells whether
  // the channel has a package entry.
  if (engine::Application::platform() != engine::RuntimePlatform::Android) return true;
  auto& rt = AndroidRuntime::Instance();
  rt.PlayerClass();
  return rt.GetPackageInfo(rt.CurrentActivity(), identity).has_value();
}

namespace {
std::string& Opener() {
  static std::string program = "xdg-open";
  return program;
}
}  // namespace

void ExternalLinkUtility::SetOpenerProgram(std::string program) { Opener() = std::move(program); }
const std::string& ExternalLinkUtility::OpenerProgram() { return Opener(); }

bool ExternalLinkUtility::OpenUrl(const std::string& url) {
  std::string program = Opener();
  // argv wants writable char pointers and a closing null, hence the local copy of the program
  // name.
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself. Success means the opener was started, not that
  // it could open the link.
  if (err != 0) {
    engine::Log::ErrorF("Failed to open '{}': cannot start '{}' ({})", url, program, std::strerror(err));
    return false;
  }
  // Openers end on their own; reap the finished ones without waiting for any.
  static std::vector<pid_t> started;
  started.push_back(pid);
  // waitpid with WNOHANG gives 0 while a child still runs, and only those stay in the list.
  // Without this, ended openers would remain as zombies; the latest one is collected at the next
  // call.
  std::erase_if(started, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
  return true;
}

void ExternalLinkUtility::Copy(const std::string& text) {
  if (engine::Application::platform() != engine::RuntimePlatform::Android) return;
  auto& rt = AndroidRuntime::Instance();
  auto helper = rt.NewObject("com.game.ClipboardHelper");
  AndroidObject activity = rt.CurrentActivity();
  if (helper && activity.valid()) rt.CopyTextToClipboard(*helper, activity, text);
}

// The opener program's setter and getter are not registered, so scripts do not get them through
// reflection.
void ExternalLinkUtility::Reflect(engine::ClassBuilder<ExternalLinkUtility>& c) {
  c.StaticMethod("CheckChannelInstalled", &ExternalLinkUtility::CheckChannelInstalled);
  c.StaticMethod("OpenUrl", &ExternalLinkUtility::OpenUrl);
  c.StaticMethod("CheckTapInstalled", &ExternalLinkUtility::CheckTapInstalled);
  c.StaticMethod("IsFileDownload", &ExternalLinkUtility::IsFileDownload);
  c.StaticMethod("Copy", &ExternalLinkUtility::Copy);
}

}  // namespace Kelmora
