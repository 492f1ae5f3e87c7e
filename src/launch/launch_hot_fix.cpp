// The version checks and the hot update of a release start (steps 1 to 22 of the sequence):
// each failure ends the run on the error panel, whose restart button starts it again.
#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "assets/bundle_manager.h"
#include "engine/assets/builtin_resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "files/file_utility.h"
#include "files/md5_stream.h"
#include "host/build_settings.h"
#include "host/const_manager.h"
#include "host/game_facade.h"
#include "host/game_logic_manager.h"
#include "host/lua_manager.h"
#include "launch/bundle_index.h"
#include "launch/bundle_patches.h"
#include "launch/channel_info.h"
#include "launch/hot_fix_downloader.h"
#include "launch/launch_fetch.h"
#include "launch/launch_manager.h"
#include "launch/launcher_window.h"
#include "launch/text_limits.h"
#include "launch/thread_http.h"
#include "launch/update_rollback.h"
#include "launch/web_req_state.h"
#include "sdk/analytics_sdk.h"
#include "sdk/channel_sdk.h"
#include "sdk/crash_reporter.h"

namespace Kelmora {
namespace {

// The most bytes a bundle of the manifest's size may have: its kilobytes written with three
// decimals, or rounded coarser by another tool, are within a kilobyte of its bytes.
int64_t AnnouncedBytes(float kilobytes) { return static_cast<int64_t>(std::ceil(kilobytes * 1024.0)) + 1024; }

// Kilobytes of a file on the device; 0 when there is none.
double FileKilobytes(const std::string& path) {
  // With the error_code a missing file gives 0 instead of an exception; 1536 bytes give 1.5.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<double>(size) / 1024;
}

// What a script whose size nothing tells is counted as in the free-space check.
constexpr double kUnknownScriptKilobytes = 16;

}  // namespace

namespace {
std::string HeadOn(const std::string& host) {
  return BuildSettings::Current().update_server_scheme + "://" + host + "/prtwdq/km_hotfix/android/";
}
}  // namespace

std::string LaunchManager::URLHead() { return HeadOn(BuildSettings::Current().update_server_host); }

// host_ 0 is the main host and n is fallback n - 1, so with two fallbacks 1 and 2 pick entries 0
// and 1. An index past the list gives the main host.
std::string LaunchManager::UpdateHost() const {
  const auto& s = BuildSettings::Current();
  return host_ == 0 || host_ > s.update_server_fallback_hosts.size()
             ? s.update_server_host
             : s.update_server_fallback_hosts[host_ - 1];
}

std::string LaunchManager::UpdateURLHead() const { return HeadOn(UpdateHost()); }

std::string LaunchManager::VersionLabel() const {
  // _ver is null until step 3 has created it; the label is then empty apart from a fallback host.
  const std::string version = _ver ? _ver->Current() : "";
  return host_ == 0 ? version : version + " (" + UpdateHost() + ")";
}

void LaunchManager::SetStallTimeout(float seconds) {
  _BundleDownloader->set_stall_timeout(seconds);
  _LuaFileDownloader->set_stall_timeout(seconds);
}

// Marks the run as ended and shows why. It does not unwind anything, so the code that called it,
// or that finds stopped_ set after an await, has to return by itself. The plan and the progress
// counts are dropped here because a restart builds them again.
void LaunchManager::Fail(const std::string& panel_text) {
  stopped_ = true;
  failed_ = true;
  // A later run compares afresh and counts its own batch.
  _Abastract.ClearRecords();
  for (auto* d : {_BundleDownloader.get(), _LuaFileDownloader.get()}) {
    d->set_Progress(0);
    d->set_Total(0);
  }
  if (auto* w = launcher()) w->ShowPanel(panel_text);
}

void LaunchManager::InitCrashReporter() {
  auto& reporter = sdk::CrashReporter::Instance();
  reporter.SetDefaults("VEXOR", _ver ? _ver->Current() : "", "Normal", 0);
  reporter.SetDebugMode(false);
  reporter.Init(BuildSettings::Current().crash_reporter_app_id);
  reporter.EnableExceptionHandler();
}

// Drives one batch after Execute(): a Check() per frame, then the window is redrawn. Returns when
// the batch has ended, with *ok telling whether all of it is installed; a failed batch has already
// been reported through Fail(). The downloader is held by reference and has to outlive the awaits.
engine::Task LaunchManager::RunDownloads(HotFixDownloader& downloader, bool bundles, bool* ok) {
  LauncherWindow* w = launcher();
  auto show = [&] {
    if (!w) return;
    float progress = downloader.Progress(), total = downloader.Total();
    if (bundles)
      w->SetSizeInfo(progress, total);
    else
      w->SetInfo(fmt::format("下载脚本中 .. {}/{}", progress, total));
    w->SetProgress(total > 0 ? progress / total : 0);
  };
  while (true) {
    bool done = downloader.Check();
    // Looked up again after each round because the window may go away between frames; show() sees
    // the new value through its reference.
    w = launcher();
    if (done) break;
    show();
    co_await engine::NextFrame();
  }
  // The loop leaves before drawing, so the counts of the last round are drawn here.
  show();
  if (bundles && w) w->SetProgress(downloader.CountProgress());
  *ok = !downloader.Failed();
  if (!*ok && downloader.FailedMismatch()) Fail("文件校验失败: " + downloader.FailedFile());
  if (!*ok && !downloader.FailedMismatch())
    Fail("下载失败: " + downloader.FailedFile() + " " + downloader.Failure());
}

// Runs the whole release start as one coroutine, from the window to the running scripts. A step
// that fails has called Fail() and this returns; a restart enters from the top, which is why the
// flags and the host choice are reset here. An update goes to disk in a fixed order: backup,
// bundles, index, their manifest, scripts, their manifest, routes and last the version, so a
// manifest is stored only after what it lists.
engine::Task LaunchManager::NORMAL_HOT_FIX() {
  stopped_ = false;
  failed_ = false;
  host_ = 0;
  announced_host_ = SIZE_MAX;
  const std::string p = LaunchPaths::Persistent();
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  const bool console = consts && consts->Console;
  auto& channel_sdk = sdk::ChannelSdk::Instance();
  // Every write of the launch: a failure (a full disk) ends the run on the panel with its text.
  auto written = [this](const std::function<void()>& write) {
    // The result is a bool because a lambda cannot return for the coroutine around it; each caller
    // does co_return on false. write is a plain function, so awaited work such as the script
    // recovery stays outside and reports its own error.
    try {
      write();
      return true;
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Launch: a write failed: ") + e.what());
      Fail(std::string("写入文件失败: ") + e.what());
      return false;
    }
  };

  // 1. The launcher window.
  engine::Log::Info("测试输出 本地数据路径：" + p);
  if (!_LauncherUI) {
    engine::GameObject* go = engine::BuiltinResources::Instantiate(world(), "Static/LauncherWindow");
    _LauncherUI = go->GetComponent<LauncherWindow>();
  }
  launcher()->ShowRetry(false);
  if (engine::GameObject* bottom = world().Find("BOTTOM"))
    launcher()->gameObject()->transform()->SetParent(bottom->transform(), false);

  // 2. Console mode waits for a typed version.
  if (console) co_await engine::WaitUntil([] { return tmp_version.has_value(); });

  // 3-4. Versions on the device; analytics.
  if (!written([&] { PrepareFolders(); })) co_return;
  // A version that failed its probation goes back before anything reads the installed version.
  if (!written([&] { UpdateRollback(p).RestoreIfFailed(); })) co_return;
  // A new object for each run, so nothing compared in an earlier run is left in it.
  _ver = std::make_shared<::Version>();
  co_await _ver->Fetch();
  if (_ver->Current().empty()) {
    // Without the package's version every comparison would be against nothing.
    Fail("读取包内版本号失败: " + LaunchPaths::PackageUrl() + ::Version::VERSION_PATH);
    co_return;
  }
  sdk::AnalyticsSdk::Instance().Init(BuildSettings::Current().analytics_client_id,
                                     std::to_string(channel_sdk.ChannelType()), consts ? consts->Version : "",
                                     true);

  // 5-7. The lowest version allowed to run.
  co_await NeedHardUpdate();
  if (stopped_) co_return;
  bool signed_ok = false;
  const std::string hard_version = _ver->GetHardVersion();
  co_await CheckSignature("hard_version.txt", "hard_version.txt", &hard_version, &signed_ok);
  if (!signed_ok) co_return;
  InitCrashReporter();
  if (_ver->NeedHardUpdate()) {
    int channel = channel_sdk.ChannelType();
    auto& info = ChannelInfo::Instance();
    // Not a failure: stopped_ and failed_ stay false and the run just ends here. The second
    // argument tells whether this channel has a market pack.
    launcher()->ShowHardUpdatePanel("需要去" + info.GetChannelShowName(channel) + "更新版本才能进入游戏",
                                    info.GetMarketPack(channel).has_value());
    co_return;
  }

  // 8. The newest version.
  bool is_local_version_lower = false;
  launcher()->SetVersion(VersionLabel());
  launcher()->SetInfo("核对版本号...");
  launcher()->SetProgress(0);
  std::shared_ptr<Reply> version_reply;
  co_await FetchUpdate("version.txt?t=" + TimeStamp(), kVersionTextLimit, &version_reply);
  if (version_reply->state == HTTPState::Error) {
    engine::Log::Error(" 获取版本号错误: " + version_reply->text);
    Fail("获取版本号错误 " + version_reply->text);
    co_return;
  }
  // Copied out of the reply because it is rewritten below with the parsed version, which the state
  // digest and the backup then use.
  std::string version_text = version_reply->text;
  co_await CheckSignature("version.txt", "version.txt", &version_text, &signed_ok);
  if (!signed_ok) co_return;
  engine::Log::Info("输出 tmp_version：" + TextStart(tmp_version.value_or("")));
  engine::Log::Info("输出 version_text：" + TextStart(version_text));
  if (console) version_text = tmp_version.value_or("");
  if (auto v = ::Version::ParseText(version_text)) {
    version_text = *v;
  } else {
    engine::Log::Error(" 获取版本号错误: " + NotAVersion(version_text));
    Fail("获取版本号错误 " + NotAVersion(version_text));
    co_return;
  }
  is_local_version_lower = _ver->Compare(version_text);

  // 9. Installed content older than the package, or no scripts: start again from the package.
  launcher()->SetProgress(1);
  if (_ver->IsPersistentLegacy() || PersistentEmpty()) {
    engine::Log::Info("删除低版本的文件");
    // PrepareFolders() comes last, since the two deletions take away the folders it makes.
    if (!written([&] {
          DeletePersistentLegacy();
          DeleteLegacyFiles();
          PrepareFolders();
        }))
      co_return;
    std::string error;
    if (auto* logic = GameFacade::Instance()->GetGameLogicManager())
      co_await logic->OnRecoverLuaFile(&error, paths.ScriptFolderName());
    if (!error.empty()) {
      Fail("恢复本地脚本失败: " + error);
      co_return;
    }
  }

  // 10. Nothing newer: start.
  if (!is_local_version_lower) {
    engine::Log::Info("当前已经是最高版本!");
    if (!written([&] { _ver->UpdateVersion(); })) co_return;
    launcher()->SetVersion(VersionLabel());
    co_await StartContent();
    co_return;
  }

  // 11-15. The manifests, local and remote, and the plan.
  // Under the update head; downloads go to the host that served the manifests.
  const std::string folder = _ver->URLCompare();
  const std::string script_manifest = paths.ScriptFolderName() + "/files.txt";
  Content local_bundles, remote_bundles, local_scripts, remote_scripts;
  launcher()->SetInfo("查询新版本数据...");
  launcher()->SetProgress(0);
  // The installed state is read from the persistent copy or, when there is none, from the package,
  // so a first update is compared with what the package brought.
  co_await GetLocalFileContent(GetAlternativePath("BundleCRC.txt"), &local_bundles);
  if (stopped_) co_return;
  launcher()->SetProgress(0.2f);
  co_await GetRemoteFile(folder + "/BundleCRC.txt?t=" + TimeStamp(), &remote_bundles);
  // stopped_ is tested first: after a failed fetch the optional text is empty and must not be
  // dereferenced.
  if (stopped_ || !CheckManifestBody(ManifestKind::Bundles, UpdateURLHead() + folder + "/BundleCRC.txt",
                                     *remote_bundles.text))
    co_return;
  co_await CheckSignature(folder + "/BundleCRC.txt", "BundleCRC.txt", &*remote_bundles.text, &signed_ok);
  if (!signed_ok) co_return;
  launcher()->SetProgress(0.4f);
  co_await GetLocalFileContent(GetLuaPath("files.txt"), &local_scripts);
  if (stopped_) co_return;
  launcher()->SetProgress(0.6f);
  co_await GetRemoteFile(folder + "/" + script_manifest + "?t=" + TimeStamp(), &remote_scripts);
  if (stopped_ || !CheckManifestBody(ManifestKind::Scripts, UpdateURLHead() + folder + "/" + script_manifest,
                                     *remote_scripts.text))
    co_return;
  co_await CheckSignature(folder + "/" + script_manifest, script_manifest, &*remote_scripts.text, &signed_ok);
  if (!signed_ok) co_return;
  launcher()->SetProgress(0.8f);
  // Both comparisons take whole manifests and can throw. No file of this update has been written
  // yet, so a refusal leaves the installed files as they are.
  try {
    BundleCompare(*local_bundles.text, *remote_bundles.text);
    LuaFileCompare(*local_scripts.text, *remote_scripts.text);
  } catch (const ManifestError& e) {
    engine::Log::Error(std::string("Refused the update: ") + e.what());
    Fail(std::string("更新清单无效: ") + e.what());
    co_return;
  }
  launcher()->SetProgress(1);
  co_await engine::NextFrame();

  // An update rolled back from this very server state is not installed again.
  Md5Stream state_md5;
  // A newline ends each text, so that the same characters split differently do not collide: "1"
  // and "23" are hashed as "1\n23\n", "12" and "3" as "12\n3\n".
  for (const std::string* t : {&version_text, &*remote_bundles.text, &*remote_scripts.text}) {
    state_md5.Update(t->data(), t->size());
    state_md5.Update("\n", 1);
  }
  const std::string server_state = state_md5.HexDigest();
  if (UpdateRollback(p).IsBad(version_text, server_state)) {
    engine::Log::Warning("Launch: version " + version_text +
                         " was rolled back from this server state; the installed version starts");
    _Abastract.ClearRecords();
    co_await StartContent();
    co_return;
  }

  // The index files, downloaded with every change of the bundles; a signed update names their
  // digests, since the bundle manifest has no line for them.
  const std::string bundle_dir = p + "/AssetBundles";
  const bool bundles_change = !_Abastract.bundle_records[FileState::Replace].empty() ||
                              !_Abastract.bundle_records[FileState::Add].empty() ||
                              !_Abastract.bundle_records[FileState::Delete].empty();
  // Size -1 means unknown: no byte limit is then set on the download, and the space check uses the
  // size of the copy on the device.
  std::vector<IndexFileDigest> index = {{kIndexBundle, -1, ""}, {kIndexManifest, -1, ""}};
  if (bundles_change && !BuildSettings::Current().update_public_key.empty()) {
    Content index_text;
    co_await GetRemoteFile(folder + "/" + kBundleIndexFile + "?t=" + TimeStamp(), &index_text);
    if (stopped_) co_return;
    co_await CheckSignature(folder + "/" + kBundleIndexFile, kBundleIndexFile, &*index_text.text, &signed_ok);
    if (!signed_ok) co_return;
    try {
      index = ParseBundleIndex(*index_text.text);
    } catch (const ManifestError& e) {
      Fail(std::string("更新清单无效: ") + e.what());
      co_return;
    }
  }

  std::vector<BundlePatch> patches;
  if (!_Abastract.bundle_records[FileState::Replace].empty()) {
    co_await GetBundlePatches(folder, &patches);
    if (stopped_) co_return;
  }

  // The whole download must fit before the first file is written: bundles at the size the server
  // lists, the index files, and the scripts at the size of the copies they replace.
  double need_kb = 0;
  for (const auto& e : _Abastract.bundle_records[FileState::Replace]) {
    // The larger of the two sizes is counted: 300 in the plan and 420 in the remote manifest add
    // 420. A key the remote manifest lacks counts at the plan's size.
    const BundleCRC* remote = _Abastract.remote_bundle_abs.find(e.key);
    need_kb += std::max(e.size, remote ? remote->size : 0.f);
  }
  for (const auto& e : _Abastract.bundle_records[FileState::Add]) need_kb += e.size;
  // A patch is held beside the file it makes.
  for (const auto& e : _Abastract.bundle_records[FileState::Replace])
    if (const BundlePatch* patch = FindBundlePatch(patches, e.key, e.installed_fmd5, e.fmd5))
      need_kb += static_cast<double>(patch->bytes) / 1024;
  if (bundles_change)
    for (const auto& f : index)
      need_kb += f.size >= 0 ? static_cast<double>(f.size) / 1024 : FileKilobytes(bundle_dir + "/" + f.name);
  // A script counts as its present copy but at least 16: one of 3 kilobytes adds 16, one of 40
  // adds 40. The lookup drops the first five characters of the key, so a key has to be at least
  // that long.
  const std::string script_folder = paths.ScriptFolder();
  for (FileState st : {FileState::Replace, FileState::Add})
    for (const auto& e : _Abastract.file_records[st])
      need_kb += std::max(kUnknownScriptKilobytes, FileKilobytes(script_folder + e.key.substr(5)));
  // What the update replaces or adds, for the backup that can undo it.
  std::vector<std::string> touched = {::Version::VERSION_PATH, "BundleCRC.txt", "PathMatcher.txt"};
  // Keeps paths below p and drops the rest, by text alone: with p "/d/a", "/d/a/lua/x" becomes
  // "lua/x", while "/d/b/x" becomes "../b/x" and is left out.
  const auto under_p = [&](const std::string& path) {
    std::string rel = std::filesystem::path(path).lexically_relative(p).generic_string();
    if (!rel.empty() && rel.rfind("..", 0) != 0) touched.push_back(rel);
  };
  under_p(LaunchPaths::ScriptData() + script_manifest);
  // Deletions are listed too, because undoing the update has to bring those bundles back.
  for (FileState st : {FileState::Replace, FileState::Add, FileState::Delete})
    for (const auto& e : _Abastract.bundle_records[st]) under_p(bundle_dir + "/" + e.key);
  if (bundles_change)
    for (const auto& f : index) under_p(bundle_dir + "/" + f.name);
  for (FileState st : {FileState::Replace, FileState::Add})
    for (const auto& e : _Abastract.file_records[st])
      under_p(LaunchPaths::ScriptData() + paths.ScriptFileName(e.key));
  const UpdateRollback rollback(p);
  // The backup's copies lie beside the new files, so their size is added to the need.
  need_kb += static_cast<double>(rollback.Size(touched)) / 1024;
  // free_space, when set, replaces the file system's answer. The result is in bytes while the need
  // is in kilobytes, so 2048 needed compare as 2097152.
  const uint64_t free_bytes = free_space ? free_space() : std::filesystem::space(p).available;
  if (need_kb * 1024 > static_cast<double>(free_bytes)) {
    engine::Log::Error(fmt::format("Refused the update: it needs {:.0f} KiB, {} bytes are free in '{}'",
                                   need_kb, free_bytes, p));
    Fail("存储空间不足: 需要 " + LauncherWindow::Organize(static_cast<float>(need_kb)) + ", 可用 " +
         LauncherWindow::Organize(static_cast<float>(free_bytes / 1024.0)));
    co_return;
  }

  // The backup is written while the old files are still in place; once the first bundle is
  // replaced, its old bytes could no longer be copied.
  if (!written([&] { rollback.Write(version_text, server_state, touched); })) co_return;
  const std::string files_head = UpdateURLHead() + folder;
  // 16. Bundles, then the deletions, then the index files: the index that describes the bundles
  // goes in only once every bundle of the plan is in place.
  for (FileState s : {FileState::Replace, FileState::Add}) {
    for (const auto& e : _Abastract.bundle_records[s]) {
      const BundleCRC* remote = _Abastract.remote_bundle_abs.find(e.key);
      auto task = std::make_shared<ThreadHTTP>(e.key, bundle_dir, files_head + "/AssetBundles/" + e.key,
                                               e.size, e.fmd5);
      // The remote manifest's size sets the limit when it has the key, the plan's otherwise: 1.5
      // kilobytes allow 1536 + 1024 = 2560 bytes.
      task->max_bytes = AnnouncedBytes(remote ? remote->size : e.size);
      // A patch from the installed bytes when there is one; the whole file when it fails.
      if (const BundlePatch* patch = FindBundlePatch(patches, e.key, e.installed_fmd5, e.fmd5)) {
        engine::Log::Info(fmt::format("Launch: '{}' by a patch of {} bytes", e.key, patch->bytes));
        // Same name and folder as the whole-file task, but the MD5 and the byte limit are those of
        // the patch; the transform then makes the bundle. PatchApplier is given task->max_bytes,
        // so that has to be set before.
        auto by_patch =
            std::make_shared<ThreadHTTP>(e.key, bundle_dir, files_head + "/" + patch->Path(),
                                         static_cast<float>(patch->bytes) / 1024, patch->patch_md5);
        by_patch->max_bytes = patch->bytes;
        by_patch->transform =
            PatchApplier(*patch, GetAlternativePath("AssetBundles/" + e.key), task->max_bytes);
        // Set before task is overwritten, so fallback points at the whole-file download and the
        // queue gets just the patch task.
        by_patch->fallback = task;
        task = by_patch;
      }
      _BundleDownloader->AddTask(task);
    }
  }
  if (bundles_change) {
    // Queued last, so they start first.
    for (const auto& f : index) {
      auto task = std::make_shared<ThreadHTTP>(f.name, bundle_dir, files_head + "/AssetBundles/" + f.name,
                                               0.1f, f.md5);
      if (f.size >= 0) task->max_bytes = f.size;
      task->check = [name = f.name](const std::string& file) { return CheckIndexFile(name, file); };
      // Holds the downloaded file back from its final place until InstallStaged() below, after the
      // bundles and the deletions.
      task->staged = true;
      _BundleDownloader->AddTask(task);
    }
    _BundleDownloader->Execute();
    bool ok = false;
    co_await RunDownloads(*_BundleDownloader, true, &ok);
    // BundleCRC.txt is still the old one here, so a restart compares against it and plans the
    // bundles again.
    if (!ok) co_return;
  }
  if (!written([&] {
        for (const auto& e : _Abastract.bundle_records[FileState::Delete])
          FileUtility::DeleteFile(bundle_dir + "/" + e.key);
        if (bundles_change)
          for (const auto& f : index) WebReqState::InstallStaged(bundle_dir + "/" + f.name);
      }))
    co_return;

  // 17. The bundle manifest.
  if (!written([&] { FileUtility::SetFileContent(p + "/BundleCRC.txt", *remote_bundles.text); })) co_return;
  SendFootPrint(8003, "热更AB资源完成", 3);

  // 18. Scripts.
  if (_Abastract.HasScriptDownloads()) {
    const std::string s = LaunchPaths::ScriptData();
    // The width picks the server folder; the key is appended without a slash and has to bring its
    // own.
    const std::string lua = paths.wide ? "/lua64" : "/lua";
    for (FileState st : {FileState::Replace, FileState::Add}) {
      for (const auto& e : _Abastract.file_records[st]) {
        engine::Log::Info((st == FileState::Replace ? "测试输出 更新 : " : "测试输出 新增 : ") + e.key);
        _LuaFileDownloader->AddTask(std::make_shared<ThreadHTTP>(paths.ScriptFileName(e.key), s,
                                                                 files_head + lua + e.key, 1.f, e.md5));
      }
    }
    _LuaFileDownloader->Execute();
    bool ok = false;
    co_await RunDownloads(*_LuaFileDownloader, false, &ok);
    // The new BundleCRC.txt is stored by now while files.txt is still the old one, so a restart
    // compares the scripts against the old list.
    if (!ok) co_return;
  }

  // 19. The script manifest.
  for (auto* d : {_BundleDownloader.get(), _LuaFileDownloader.get()}) {
    d->set_Progress(0);
    d->set_Total(0);
  }
  // The plan is kept until here because steps 16 and 18 walk its records while they queue and
  // delete.
  _Abastract.ClearRecords();
  if (!written([&] {
        // Written after the whole batch is installed; stored earlier, an interrupted run would
        // leave a list claiming scripts that are not there.
        FileUtility::SetFileContent(LaunchPaths::ScriptData() + script_manifest, *remote_scripts.text);
      }))
    co_return;

  // 20. The route table.
  Content routes;
  co_await GetRemoteFile(folder + "/PathMatcher.txt?t=" + TimeStamp(), &routes);
  if (stopped_ ||
      !CheckManifestBody(ManifestKind::Routes, UpdateURLHead() + folder + "/PathMatcher.txt", *routes.text))
    co_return;
  co_await CheckSignature(folder + "/PathMatcher.txt", "PathMatcher.txt", &*routes.text, &signed_ok);
  if (!signed_ok) co_return;
  try {
    // Throws ManifestError for a table it refuses, before the old PathMatcher.txt is overwritten.
    ValidateRouteTable(*routes.text);
  } catch (const ManifestError& e) {
    Fail(std::string("更新清单无效: ") + e.what());
    co_return;
  }
  if (!written([&] { FileUtility::SetFileContent(p + "/PathMatcher.txt", *routes.text); })) co_return;
  co_await engine::NextFrame();

  // 21-22. The new version, then the content starts.
  if (!written([&] { _ver->UpdateVersion(); })) co_return;
  // The version is stored after the other files of the update, so a run that ends earlier still
  // has the old version and is compared again at the next start.
  launcher()->SetVersion(VersionLabel());
  co_await StartContent();
  SendFootPrint(8004, "热更脚本完成, 进入游戏", 4);
}

// Brings up the installed content, whether it was just updated or not. Bundles are initialised
// before the scripts start, and the start is counted before InitStart(), so that one that dies in
// the scripts has already been counted.
engine::Task LaunchManager::StartContent() {
  auto* facade = GameFacade::Instance();
  auto* bundles = facade->GetBundleManager();
  if (bundles) co_await bundles->LoadSearcher();
  sdk::CrashReporter::Instance().SetDefaults("VEXOR", _ver->Current(), "Normal", 0);
  if (bundles) bundles->Init();
  bool on_probation = false;
  try {
    on_probation = UpdateRollback(LaunchPaths::Persistent()).CountStart();
  } catch (const std::exception& e) {
    // A count that could not be written does not hold up the start; on_probation stays false, so
    // PassProbation() is not called either.
    engine::Log::Error(std::string("Launch: could not count the start: ") + e.what());
  }
  auto* lua = facade->GetLuaManager();
  if (lua) lua->InitStart();
  Dispose();
  // GameStart returned without an error: the start is healthy.
  if (on_probation && lua && lua->started()) PassProbation();
  engine::Log::Info("Launch: the scripts of version " + _ver->Current() + " are running");
}

}  // namespace Kelmora

namespace Kelmora {

void LaunchManager::PassProbation() {
  // The scripts already run, so a backup that cannot be dropped is logged and does not end the
  // launch.
  try {
    UpdateRollback(LaunchPaths::Persistent()).Pass();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Launch: could not drop the update backup: ") + e.what());
  }
}

}  // namespace Kelmora
