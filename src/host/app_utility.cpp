/*
 * Gathers version, store-channel, crash-report and profiler calls behind static methods for the
 * scripts, and keeps no state of its own. The version comes from the ConstManager reached through
 * the GameFacade, while the channel, account and span calls go straight to the SDK singletons and
 * the engine trace.
 */
#include "host/app_utility.h"

#include "engine/core/trace.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/version_code.h"
#include "sdk/channel_sdk.h"
#include "sdk/crash_reporter.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(AppUtility, "Kelmora.AppUtility")

std::string AppUtility::GetVersion() {
  GameFacade* facade = GameFacade::Instance();
  // Either lookup may yield null, and the caller then gets an empty text rather than a failure.
  ConstManager* consts = facade ? facade->GetConstManager() : nullptr;
  return consts ? consts->Version : std::string();
}

// Works from the same text as GetVersion, so VersionCode must cope with an empty one.
int AppUtility::GetVersionCode() { return VersionCode(GetVersion()); }

std::string AppUtility::GetGameChannelName() { return sdk::ChannelSdk::Instance().ChannelName(); }
std::string AppUtility::GetGameChannelVersion() { return sdk::ChannelSdk::Instance().ChannelVersion(); }
int AppUtility::GetGameChannelType() { return sdk::ChannelSdk::Instance().ChannelType(); }
std::string AppUtility::GetConfigValue(const std::string& key) {
  return sdk::ChannelSdk::Instance().ConfigValue(key);
}

void AppUtility::SetCrashReportAccount(const std::string& account) {
  sdk::CrashReporter::Instance().SetUserId(account);
}

// EndSample carries no name, so the scripts have to pair the two calls themselves.
void AppUtility::BeginSample(const std::string& name) { engine::trace::BeginScript(name); }

void AppUtility::EndSample() { engine::trace::EndScript(); }

void AppUtility::Reflect(engine::ClassBuilder<AppUtility>& c) {
  c.StaticMethod("GetVersion", &AppUtility::GetVersion);
  c.StaticMethod("GetVersionCode", &AppUtility::GetVersionCode);
  c.StaticMethod("GetGameChannelName", &AppUtility::GetGameChannelName);
  c.StaticMethod("GetGameChannelVersion", &AppUtility::GetGameChannelVersion);
  c.StaticMethod("GetGameChannelType", &AppUtility::GetGameChannelType);
  c.StaticMethod("GetConfigValue", &AppUtility::GetConfigValue);
  c.StaticMethod("SetCrashReportAccount", &AppUtility::SetCrashReportAccount);
  c.StaticMethod("IsIosPlatform", &AppUtility::IsIosPlatform);
  c.StaticMethod("BeginSample", &AppUtility::BeginSample);
  c.StaticMethod("EndSample", &AppUtility::EndSample);
}

}  // namespace Kelmora
