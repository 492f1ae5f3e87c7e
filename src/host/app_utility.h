#pragma once
#include <string>

#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Build and store-channel facts for the scripts.
class AppUtility : public engine::Object {
  ENGINE_OBJECT(AppUtility, engine::Object)

 public:
  // The current content version: the launch keeps ConstManager.Version equal to it once the
  // local version is settled. Empty while no registry exists.
  static std::string GetVersion();
  static int GetVersionCode();

  static std::string GetGameChannelName();
  static std::string GetGameChannelVersion();
  static int GetGameChannelType();
  static std::string GetConfigValue(const std::string& key);

  static void SetCrashReportAccount(const std::string& account);
  static bool IsIosPlatform() { return false; }
  // Profiler spans, recorded when a trace runs (`kelmora run --trace`).
  static void BeginSample(const std::string& name);
  static void EndSample();

  static void Reflect(engine::ClassBuilder<AppUtility>& c);
};

}  // namespace Kelmora
