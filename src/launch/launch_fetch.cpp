// The launch's reads: local files through the URL reader, update files with ten resends, and
// the signatures of update files. This file keeps the HTTP layer's headers (and the system's
// socket header under them) away from the Lua host's.
#include "launch/launch_fetch.h"

#include "engine/core/log.h"
#include "files/file_utility.h"
#include "host/build_settings.h"
#include "launch/http_local_request.h"
#include "launch/launch_manager.h"
#include "launch/update_signature.h"
#include "launch/www_request.h"
#include "net/http/http_request.h"

namespace Kelmora {

constexpr int kResends = 10;

std::shared_ptr<Reply> GetUpdateFile(const std::string& url) {
  auto reply = std::make_shared<Reply>();
  HTTPLocalRequest::Create(url, "", false, kResends, [reply](bool is_error, const std::string& text) {
    reply->text = text;
    reply->state = is_error ? LaunchManager::HTTPState::Error : LaunchManager::HTTPState::OK;
  });
  return reply;
}

engine::WaitAwaiter Answered(const std::shared_ptr<Reply>& r) {
  return engine::WaitUntil([r] { return r->state != LaunchManager::HTTPState::NotReceived; });
}

std::string TimeStamp() { return std::to_string(FileUtility::GetCurrentTimeStamp()); }

void SendFootPrint(int id, const std::string& info, int step) { HTTPRequest::SendFootPrint(id, info, step); }

engine::Task LaunchManager::GetLocalFileContent(std::string file_path, Content* content) {
  WWWRequest request(LocalTransferUrl(file_path));
  while (!request.Finished()) co_await request.Fetch();
  const std::string& text = request.Content();
  if (request.WWWState == WWWRequest::State::OK && text.find("<html>") == std::string::npos &&
      !text.empty()) {
    content->text = text;
  } else if (request.WWWState == WWWRequest::State::ERROR || text.find("<html>") != std::string::npos) {
    engine::Log::Error("Reading " + file_path + " Error " + text);
    Fail("远程文件拉取失败: " + file_path + " " + text);
  } else {
    engine::Log::Error("Reading " + file_path);
    Fail("远程文件拉取失败: " + file_path);
  }
  request.Dispose();
}

engine::Task LaunchManager::GetRemoteFile(std::string url_path, Content* content) {
  auto reply = GetUpdateFile(url_path);
  co_await Answered(reply);
  if (reply->state == HTTPState::OK) content->text = reply->text;
  content->success = reply->state != HTTPState::Error;
  if (!content->success) Fail("获取文件" + url_path + ":" + reply->text);
}

engine::Task LaunchManager::CheckSignature(std::string url, std::string name, const std::string* text,
                                           bool* ok) {
  *ok = true;
  const std::string& key = BuildSettings::Current().update_public_key;
  if (key.empty()) co_return;
  *ok = false;
  auto reply = GetUpdateFile(url + kSignatureSuffix + "?t=" + TimeStamp());
  co_await Answered(reply);
  std::string why = "签名文件缺失 (" + reply->text + ")";
  if (reply->state == HTTPState::OK && VerifyUpdateSignature(key, *text, reply->text, &why)) {
    *ok = true;
    co_return;
  }
  engine::Log::Error("Refused the update: " + name + " is not signed by the build's key: " + why);
  Fail("更新签名无效: " + name + " " + why);
}

engine::Task LaunchManager::NeedHardUpdate() {
  auto reply = GetUpdateFile(URLHead() + "hard_version.txt?t=" + TimeStamp());
  co_await Answered(reply);
  if (reply->state == HTTPState::Error) {
    engine::Log::Error(" 获取最低版本号错误: " + reply->text);
    Fail("获取最低版本号错误 " + reply->text);
    co_return;
  }
  _ver->SetHardVersion(reply->text);
  engine::Log::Info("NEED HARD UPDATE " + reply->text);
}

}  // namespace Kelmora
