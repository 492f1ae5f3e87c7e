// The launch's reads: local files through the URL reader, update files with ten resends, and
// the signatures of update files. This file keeps the HTTP layer's headers (and the system's
// socket header under them) away from the Lua host's.
#include "launch/launch_fetch.h"

#include <fmt/format.h>

#include <span>

#include "engine/assets/package_files.h"
#include "engine/core/log.h"
#include "files/file_utility.h"
#include "host/build_settings.h"
#include "launch/bundle_patches.h"
#include "launch/http_local_request.h"
#include "launch/launch_manager.h"
#include "launch/launcher_window.h"
#include "launch/text_limits.h"
#include "launch/update_plan.h"
#include "launch/update_signature.h"
#include "launch/www_request.h"
#include "net/http/http_request.h"

namespace Kelmora {

// Passed as reconnect_times for each request, so a move to another host in FetchUpdate() begins
// with ten resends again.
constexpr int kResends = 10;

// The reply is shared by the caller and both callbacks, so it outlives whichever lets go first. It
// starts as NotReceived and is filled in when the request ends.
std::shared_ptr<Reply> GetUpdateFile(const std::string& url, size_t max_body) {
  auto reply = std::make_shared<Reply>();
  HTTPLocalRequest::Create(
      url, "", false, kResends,
      [reply](bool is_error, const std::string& text) {
        reply->text = text;
        reply->state = is_error ? LaunchManager::HTTPState::Error : LaunchManager::HTTPState::OK;
      },
      max_body,
      [reply](const HttpGet::Result& failure) {
        // Runs before the callback above, so status and too_large are already set when the state
        // becomes Error and HostDidNotAnswer() reads them.
        reply->status = failure.status;
        reply->too_large = failure.too_large;
      });
  return reply;
}

bool HostDidNotAnswer(const Reply& r) {
  // A 503 or a connect failure (status 0) gives true and lets FetchUpdate() change hosts; a 404
  // gives false, since the host did answer. A body over the limit gives false whatever its status.
  return r.state == LaunchManager::HTTPState::Error && !r.too_large && (r.status == 0 || r.status >= 500);
}

// Fetches a path under the current update head, moving on through the fallback hosts while they do
// not answer. host_ is a member, so later fetches of the run stay on the host reached here. With
// two fallbacks and host_ at 0 the loop makes at most three calls of GetUpdateFile(), and *out
// holds the last reply, good or bad.
engine::Task LaunchManager::FetchUpdate(std::string path, size_t max_body, std::shared_ptr<Reply>* out) {
  const auto& fallbacks = BuildSettings::Current().update_server_fallback_hosts;
  while (true) {
    auto reply = GetUpdateFile(UpdateURLHead() + path, max_body);
    co_await Answered(reply);
    *out = reply;
    if (HostDidNotAnswer(*reply) && host_ < fallbacks.size()) {
      // Read before host_ changes, because UpdateHost() below already names the next host.
      const std::string left = UpdateHost();
      ++host_;
      engine::Log::Warning("Launch: update host " + left + " did not answer (" + TextStart(reply->text) +
                           "); trying " + UpdateHost());
      continue;
    }
    // Announces a host once, on its first good reply. A run starts with announced_host_ at
    // SIZE_MAX, which is no host's index, so the main host is announced too.
    if (reply->state == HTTPState::OK && !fallbacks.empty() && announced_host_ != host_) {
      announced_host_ = host_;
      engine::Log::Info("Launch: update host " + UpdateHost() + " serves this launch");
      if (auto* w = launcher()) w->SetVersion(VersionLabel());
    }
    co_return;
  }
}

engine::WaitAwaiter Answered(const std::shared_ptr<Reply>& r) {
  return engine::WaitUntil([r] { return r->state != LaunchManager::HTTPState::NotReceived; });
}

std::string NotAVersion(const std::string& text) { return "not a version: '" + TextStart(text) + "'"; }

std::string TimeStamp() { return std::to_string(FileUtility::GetCurrentTimeStamp()); }

void SendFootPrint(int id, const std::string& info, int step) { HTTPRequest::SendFootPrint(id, info, step); }

// Sets content->text on success and otherwise calls Fail(). content->success is not touched, so
// the caller looks at stopped_ before it uses the text.
engine::Task LaunchManager::GetLocalFileContent(std::string file_path, Content* content) {
  WWWRequest request(LocalTransferUrl(file_path), kManifestTextLimit);
  while (!request.Finished()) co_await request.Fetch();
  const std::string& text = request.Content();
  // An OK transfer still fails when the text is empty or contains "<html>", as an error page
  // would. An empty text lands in the last branch, which has no detail to show.
  if (request.WWWState == WWWRequest::State::OK && text.find("<html>") == std::string::npos &&
      !text.empty()) {
    content->text = text;
  } else if (request.WWWState == WWWRequest::State::ERROR || text.find("<html>") != std::string::npos) {
    engine::Log::Error("Reading " + file_path + " Error " + TextStart(text));
    Fail("远程文件拉取失败: " + file_path + " " + TextStart(text));
  } else {
    engine::Log::Error("Reading " + file_path);
    Fail("远程文件拉取失败: " + file_path);
  }
  request.Dispose();
}

engine::Task LaunchManager::GetRemoteFile(std::string url_path, Content* content) {
  std::shared_ptr<Reply> reply;
  co_await FetchUpdate(url_path, kManifestTextLimit, &reply);
  // On an error the text stays unset, so callers test stopped_ before dereferencing it.
  // UpdateURLHead() in the message is read after the fetch and names the host tried last.
  if (reply->state == HTTPState::OK) content->text = reply->text;
  content->success = reply->state != HTTPState::Error;
  if (!content->success) Fail("获取文件" + UpdateURLHead() + url_path + ":" + reply->text);
}

bool LaunchManager::CheckManifestBody(ManifestKind kind, const std::string& url, const std::string& text) {
  const std::string name = ManifestName(kind);
  std::string why;
  try {
    // One entry is enough to accept the body. ManifestEntries() may also throw ManifestError,
    // which the outer catch turns into the reason for the refusal.
    if (ManifestEntries(kind, text) > 0) return true;
    if (!ManifestLines(text).empty()) {
      why = name + " has no line of its format: '" + TextStart(text) + "'";
    } else {
      // Empty is a manifest only where the package's is empty too.
      const std::string package = kind == ManifestKind::Scripts ? paths.PackageScriptFolderUrl() + name
                                                                : LaunchPaths::PackageUrl() + name;
      std::string error, bytes;
      auto source = engine::OpenPackageFile(package, &error);
      if (source && source->size() <= kManifestTextLimit) {
        bytes.resize(source->size());
        // A failed read drops the bytes, so a half-filled buffer is not counted as a manifest.
        if (!source->ReadAt(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())))
          bytes.clear();
      }
      size_t package_entries = 0;
      try {
        package_entries = ManifestEntries(kind, bytes);
      } catch (const ManifestError&) {
      }
      if (package_entries == 0) return true;
      why = fmt::format("{} is empty, the package's lists {} entries", name, package_entries);
    }
  } catch (const ManifestError& e) {
    why = e.what();
  }
  engine::Log::Error("Refused the update: " + why);
  Fail("获取文件" + url + ":" + why);
  return false;
}

// Fetches the signature beside path and checks *text against it. *ok is true at once when the
// build has no key; otherwise it turns true only after VerifyUpdateSignature() accepts, and a
// failure has gone through Fail(). The text must stay alive across the awaits, since just its
// pointer is kept.
engine::Task LaunchManager::CheckSignature(std::string path, std::string name, const std::string* text,
                                           bool* ok) {
  *ok = true;
  const std::string& key = BuildSettings::Current().update_public_key;
  if (key.empty()) co_return;
  *ok = false;
  std::shared_ptr<Reply> reply;
  co_await FetchUpdate(path + kSignatureSuffix + "?t=" + TimeStamp(), kSignatureTextLimit, &reply);
  std::string why = "签名文件缺失 (" + TextStart(reply->text) + ")";
  if (reply->state == HTTPState::OK && VerifyUpdateSignature(key, *text, reply->text, &why)) {
    *ok = true;
    co_return;
  }
  engine::Log::Error("Refused the update: " + name + " is not signed by the build's key: " + why);
  Fail("更新签名无效: " + name + " " + why);
}

// Patches are optional: a failed fetch, signature or parse leaves *out empty without calling
// Fail(), and the update goes on with whole bundles.
engine::Task LaunchManager::GetBundlePatches(std::string folder, std::vector<BundlePatch>* out) {
  out->clear();
  const std::string path = folder + "/" + kBundlePatchesFile;
  std::shared_ptr<Reply> reply;
  co_await FetchUpdate(path + "?t=" + TimeStamp(), kManifestTextLimit, &reply);
  if (reply->state != HTTPState::OK) {
    engine::Log::Info("Launch: no bundle patches (" + TextStart(reply->text) + ")");
    co_return;
  }
  // The patched files are checked against the signed bundle manifest whatever the list says; an
  // unsigned list is still not used, so that a signed update fetches nothing it did not sign.
  if (const std::string& key = BuildSettings::Current().update_public_key; !key.empty()) {
    std::shared_ptr<Reply> sig;
    co_await FetchUpdate(path + kSignatureSuffix + "?t=" + TimeStamp(), kSignatureTextLimit, &sig);
    std::string why = "no signature (" + TextStart(sig->text) + ")";
    if (sig->state != HTTPState::OK || !VerifyUpdateSignature(key, reply->text, sig->text, &why)) {
      engine::Log::Warning(std::string("Launch: ") + kBundlePatchesFile +
                           " is not signed by the build's key (" + why + "); whole bundles are downloaded");
      co_return;
    }
  }
  try {
    *out = ParseBundlePatches(reply->text);
  } catch (const ManifestError& e) {
    engine::Log::Warning(std::string("Launch: ") + e.what() + "; whole bundles are downloaded");
  }
}

engine::Task LaunchManager::NeedHardUpdate() {
  std::shared_ptr<Reply> reply;
  co_await FetchUpdate("hard_version.txt?t=" + TimeStamp(), kVersionTextLimit, &reply);
  // Stays empty when the fetch failed or when the text is no version. In the second case the
  // reply's text is replaced by the explanation, so both share the report below.
  std::optional<std::string> hard;
  if (reply->state == HTTPState::OK && !(hard = ::Version::ParseText(reply->text)))
    reply->text = NotAVersion(reply->text);
  if (!hard) {
    engine::Log::Error(" 获取最低版本号错误: " + reply->text);
    Fail("获取最低版本号错误 " + reply->text);
    co_return;
  }
  _ver->SetHardVersion(*hard);
  engine::Log::Info("NEED HARD UPDATE " + *hard);
}

}  // namespace Kelmora
