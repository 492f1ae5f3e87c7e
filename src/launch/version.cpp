/*
 * Tracks the versions that decide whether content must be updated. Fetch reads the installed and
 * the package version files, Current picks between them, and Compare stores a version from outside
 * and measures Current against it. UpdateVersion and UpdateLocalVersion write the outcome back to
 * the version file and the const manager. Fetch has to finish first, since until then Current may
 * have no text to return.
 */
#include "launch/version.h"

#include <charconv>
#include <vector>

#include "engine/core/log.h"
#include "files/file_utility.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/version_code.h"
#include "launch/text_limits.h"
#include "launch/update_plan.h"
#include "launch/www_request.h"

ENGINE_DEFINE_TYPE(Version, "Version")

namespace {

std::vector<std::string> Fields(const std::string& text) { return Kelmora::Split(text, '.'); }

// A field that is empty, too large or not wholly a number counts as 0, so "12a" gives 0.
int64_t FieldNumber(const std::string& f) {
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), n);
  return ec == std::errc() && ptr == f.data() + f.size() ? n : 0;
}

void SetConstVersion(const std::string& v) {
  auto* facade = Kelmora::GameFacade::Instance();
  if (auto* consts = facade ? facade->GetConstManager() : nullptr) consts->Version = v;
}

}  // namespace

// The first differing field decides, as a number: "1.0.9" is lower than "1.0.10" because 9 < 10.
// Fields only the right side has are not looked at, so "1.2" is not lower than "1.2.1".
bool Version::IsLower(const std::string& left, const std::string& right) {
  auto l = Fields(left), r = Fields(right);
  for (size_t i = 0; i < l.size(); ++i) {
    int64_t a = FieldNumber(l[i]), b = i < r.size() ? FieldNumber(r[i]) : 0;
    if (a < b) return true;
    if (a > b) return false;
  }
  return false;
}

std::optional<std::string> Version::ParseText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  size_t digits = 0;
  for (char c : text) {
    // A tenth digit in a row fails this test, is not a dot either, and so refuses the text. Nine
    // digits fit a 32-bit integer.
    if (c >= '0' && c <= '9' && digits < 9) {
      ++digits;
    } else if (c == '.' && digits > 0) {
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // Catches a closing dot, as in "1.2."; a leading or doubled dot already fails in the loop.
  if (digits == 0) return std::nullopt;
  return std::string(text);
}

namespace {

// Reads a local version file, one fetch step per frame until it ends; a text that is not a
// version is an error.
engine::Task ReadLocal(std::string url, std::optional<std::string>* text, std::string* error) {
  // The address is taken by value because the coroutine outlives the caller's expression; the two
  // pointers must stay valid until it ends. On an error the text keeps its former value.
  Kelmora::WWWRequest request(Kelmora::LocalTransferUrl(url), Kelmora::kVersionTextLimit);
  while (!request.Finished()) co_await request.Fetch();
  if (request.WWWState != Kelmora::WWWRequest::State::OK)
    *error = request.Content();
  else if (auto v = Version::ParseText(request.Content()))
    *text = *v;
  else
    *error = "not a version: '" + Kelmora::TextStart(request.Content()) + "'";
  request.Dispose();
}

}  // namespace

engine::Task Version::Fetch() {
  const std::string persistent = Kelmora::LaunchPaths::Persistent() + "/" + VERSION_PATH;
  const std::string streaming = Kelmora::LaunchPaths::PackageUrl() + VERSION_PATH;
  std::string error;
  if (Kelmora::FileUtility::IsFileExist(persistent)) {
    co_await ReadLocal(Kelmora::FileUrl(persistent), &_persistent_ver, &error);
    if (!error.empty()) engine::Log::Info("Reading " + persistent + " Error " + error);
    // A failed read of the installed file is only noted, as Current can fall back to the package
    // version. Without the reset it would be reported below as a package error.
    error.clear();
    co_await ReadLocal(streaming, &_streaming_ver, &error);
    engine::Log::Info("GET VERSION " + _streaming_ver.value_or("") + " = " + _persistent_ver.value_or(""));
  } else {
    co_await ReadLocal(streaming, &_streaming_ver, &error);
  }
  if (!error.empty()) engine::Log::Error("Reading " + streaming + " Error " + error);
  co_await engine::NextFrame();
}

std::string Version::Current() const {
  // Content older than the package loses to it: with package 1.2.0 and installed 1.1.5 the result
  // is "1.2.0". On a tie the installed text is returned.
  if (_persistent_ver && !IsPersistentLegacy()) return *_persistent_ver;
  return _streaming_ver.value_or("");
}

bool Version::Compare(const std::string& global_version) {
  _compare_ver = global_version;
  std::string current = Current();
  engine::Log::Info("COMPARE " + current + " " + global_version);
  return IsLower(current, global_version);
}

// Gives the compare version with underscores, "1.0.1" as "1_0_1".
std::string Version::URLCompare() const {
  std::string v = Compare();
  for (char& c : v)
    if (c == '.') c = '_';
  return v;
}

bool Version::IsPersistentLegacy() const {
  // With nothing installed the package version must win, so this counts as legacy.
  if (!_persistent_ver) return true;
  return IsLower(*_persistent_ver, _streaming_ver.value_or(""));
}

// Goes through Compare and so replaces the stored compare version; URLCompare and UpdateVersion
// then use the hard version until Compare is called again. Without a hard version the answer is
// false, as no field is below 0.
bool Version::NeedHardUpdate() { return Compare(_hard_ver.value_or("")); }

void Version::UpdateVersion() {
  std::string compare = Compare();
  // Set before Current is asked, which then weighs the accepted version against the package:
  // accepting 1.2.0 with package 1.3.0 writes "1.3.0" to the file.
  _persistent_ver = compare;
  SetConstVersion(compare);
  std::string current = Current();
  engine::Log::Info("compare " + compare + " " + current);
  const std::string path = Kelmora::LaunchPaths::Persistent() + "/" + VERSION_PATH;
  Kelmora::FileUtility::SetFileContent(path, IsLower(current, compare) ? compare : current);
}

// Brings the version file in line with Current without involving the compare version, for instance
// when the package is newer than the installed content.
void Version::UpdateLocalVersion() {
  std::string current = Current();
  SetConstVersion(current);
  Kelmora::FileUtility::SetFileContent(Kelmora::LaunchPaths::Persistent() + "/" + VERSION_PATH, current);
}

int32_t Version::GeneratorVersionCode(const std::string& version) { return Kelmora::VersionCode(version); }

void Version::Reflect(engine::ClassBuilder<Version>& c) {
  c.Method("Current", &Version::Current);
  c.Method("GetVersionCode", &Version::GetVersionCode);
  c.Method("URLCompare", &Version::URLCompare);
  c.Method("GetHardVersion", &Version::GetHardVersion);
  c.Method("IsPersistentLegacy", &Version::IsPersistentLegacy);
}
