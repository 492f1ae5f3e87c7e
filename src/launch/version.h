#pragma once
// The version state of one launch run: the package's and the installed content's versions, the
// update server's version and the lowest version allowed to run. Texts are compared field by
// field as decimal numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/reflection.h"
#include "engine/core/task.h"
#include "launch/launch_paths.h"

class Version : public engine::Object {
  ENGINE_OBJECT(Version, engine::Object)

 public:
  static constexpr const char* VERSION_PATH = "version.txt";

  std::optional<std::string> _streaming_ver;
  std::optional<std::string> _persistent_ver;
  std::optional<std::string> _compare_ver;
  std::optional<std::string> _hard_ver;

  // Reads the installed and the package version files.
  engine::Task Fetch();
  std::string Current() const;
  // Keeps the text as the compare version; true when Current() is lower than it.
  bool Compare(const std::string& global_version);
  std::string Compare() const { return _compare_ver.value_or(""); }
  std::string URLCompare() const;
  bool IsPersistentLegacy() const;
  bool NeedHardUpdate();
  void SetHardVersion(const std::string& text) { _hard_ver = text; }
  std::string GetHardVersion() const { return _hard_ver.value_or(""); }
  // Accepts the compared version as installed; the version file gets the higher of it and the
  // package version.
  void UpdateVersion();
  void UpdateLocalVersion();
  static int32_t GeneratorVersionCode(const std::string& version);
  int32_t GetVersionCode() const { return GeneratorVersionCode(Current()); }

  // The version text in `text` with the white space around it removed, when it is one: decimal
  // fields of one to nine digits separated by single dots. Nothing for any other text.
  static std::optional<std::string> ParseText(std::string_view text);

  // True when left is lower than right over left's fields; a field right lacks counts as 0.
  static bool IsLower(const std::string& left, const std::string& right);

  static void Reflect(engine::ClassBuilder<Version>& c);
};
