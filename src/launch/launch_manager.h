#pragma once
// Takes the client from its first frame to running scripts. A development start hands over to
// the Lua host at once; a release start runs the launch sequence as frame tasks: the start
// scene, consent, the wait for the channel SDK, the hard-version and version checks, the hot
// update of bundles and scripts, and the start of the bundle manager and the Lua host.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"
#include "launch/launch_paths.h"
#include "launch/update_plan.h"
#include "launch/version.h"

namespace Kelmora {

class HotFixDownloader;
struct Reply;
struct BundlePatch;
class LauncherWindow;
class InitPrivacyWindow;
class InitUserAgreeWindow;

class LaunchManager : public engine::Component {
  ENGINE_OBJECT(LaunchManager, engine::Component)

 public:
  using FileState = Kelmora::FileState;
  using FileMD5 = Kelmora::FileMD5;
  using BundleCRC = Kelmora::BundleCRC;
  using UpdateAbstract = Kelmora::UpdateAbstract;

  enum class HTTPState : int32_t { NotReceived = 0, OK = 1, Error = 2 };
  struct Content {
    std::optional<std::string> text;
    bool success = false;
  };

  LaunchManager();
  ~LaunchManager() override;

  void Launch();
  void Retry();
  void SDKInited() { isSDKInited = true; }
  void CheckPrivacyAgree(bool result) {
    if (result) IsPrivacyAgree = true;
  }
  void CheckUserAgree(bool result) {
    if (result) IsUserAgree = true;
  }
  void HardUpdate();
  void Dispose();

  engine::Task LaunchProcess();
  engine::Task CheckUser();
  engine::Task CheckPrivacy();
  engine::Task NeedHardUpdate();
  engine::Task NORMAL_HOT_FIX();
  // Reads a local URL into content.text (only a non-empty text without "<html>").
  engine::Task GetLocalFileContent(std::string file_path, Content* content);
  // Fetches a path under the update head with ten resends; content.success says whether it arrived.
  engine::Task GetRemoteFile(std::string url_path, Content* content);
  void InitCrashReporter();
  // The base of every update URL: scheme and host from the build settings, then the path.
  static std::string URLHead();
  // The host of this launch's update reads: the build's, or the fallback that took over after
  // the ones before it did not answer; and the update head on it.
  std::string UpdateHost() const;
  std::string UpdateURLHead() const;

  // Directory maintenance of the persistent and script data directories.
  void PrepareFolders();
  void DeleteLegacyFiles();
  void DeletePersistentLegacy();
  bool PersistentEmpty();
  std::string GetLuaPath(const std::string& relative_path);
  std::string GetAlternativePath(const std::string& file_name);

  // The update plan.
  static OrderedMap<FileMD5> _OrganizeMD5(const std::string& raw) { return OrganizeMD5(raw); }
  static OrderedMap<BundleCRC> _OrganizeCRC(const std::string& raw) { return OrganizeCRC(raw); }
  void BundleCompare(const std::string& local, const std::string& remote) {
    _Abastract.BundleCompare(local, remote);
  }
  void LuaFileCompare(const std::string& local, const std::string& remote) {
    _Abastract.LuaFileCompare(local, remote);
  }
  UpdateAbstract& plan() { return _Abastract; }

  ::Version* GetVersion() const { return _ver.get(); }
  LauncherWindow* launcher() const;
  InitUserAgreeWindow* user_window() const;
  InitPrivacyWindow* privacy_window() const;

  // Set while the last run ended on the error panel; the runner exits with an error then.
  bool failed() const { return failed_; }

  void Update() override;
  void OnApplicationQuit() override;

  // Host-only: no member is script-facing (the scripts see a plain component).

  bool NeedRetry = false;
  bool isSDKInited = false;
  bool IsPrivacyAgree = false;
  bool IsUserAgree = false;
  // The version typed in developer console mode; empty until the window's OK is pressed.
  static inline std::optional<std::string> tmp_version;

  // The script layout (64-bit: "lua64" folders); a setting so both layouts can be exercised.
  LaunchPaths paths;
  // Bytes free in the persistent data directory; tests stand in for a full disk.
  std::function<uint64_t()> free_space;
  // Seconds of frames without data before a download restarts (the downloaders' rule).
  void SetStallTimeout(float seconds);

  HotFixDownloader& bundle_downloader() { return *_BundleDownloader; }
  HotFixDownloader& lua_downloader() { return *_LuaFileDownloader; }

 private:
  void DevelopmentStart();

  // Ends the run on the error panel.
  void Fail(const std::string& panel_text);
  // False, after the panel, for a fetched manifest that lists nothing while it has lines, or is
  // empty where the package's copy is not.
  bool CheckManifestBody(ManifestKind kind, const std::string& url, const std::string& text);
  // GETs a path under the update head; a host that does not answer hands over to the next
  // fallback host, which serves the rest of the launch.
  engine::Task FetchUpdate(std::string path, size_t max_body, std::shared_ptr<Reply>* out);
  // The version label: the version, and the update host when a fallback one serves.
  std::string VersionLabel() const;
  // Fetches path + ".sig" and checks the text against it when the build holds a public key.
  engine::Task CheckSignature(std::string url, std::string name, const std::string* text, bool* ok);
  // The version folder's bundle patch list; none when it is missing, unsigned where the build
  // wants signatures, or not of its format (the whole files are fetched then).
  engine::Task GetBundlePatches(std::string folder, std::vector<BundlePatch>* out);
  engine::Task RunDownloads(HotFixDownloader& downloader, bool bundles, bool* ok);
  // Steps 10 and 21-22: the bundle manager's routes and cache, the Lua host, the window goes.
  engine::Task StartContent();
  // A healthy start of a version on probation: its backup goes.
  void PassProbation();
  bool stopped_ = false;
  size_t host_ = 0;  // 0: the build's host; i: fallback host i
  size_t announced_host_ = SIZE_MAX;

  std::unique_ptr<HotFixDownloader> _BundleDownloader;
  std::unique_ptr<HotFixDownloader> _LuaFileDownloader;
  UpdateAbstract _Abastract;
  std::shared_ptr<::Version> _ver;
  engine::Handle<LauncherWindow> _LauncherUI;
  engine::Handle<InitPrivacyWindow> _PrivacyUI;
  engine::Handle<InitUserAgreeWindow> _UserUI;
  // Bundles from a builder's folder: the route table and manifest first, then the scripts.
  engine::Task BundleDevelopmentStart();
  bool failed_ = false;
};

}  // namespace Kelmora
