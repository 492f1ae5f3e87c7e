/*
 * Runs curl transfers on one thread that drives the multi handle, while other threads only change
 * queues and phases under the mutex and wake it. Each round adds queued transfers, carries out
 * cancels, lets curl move data, finishes completed transfers and then sleeps until there is
 * activity. A transfer normally goes from Idle through Queued and Running to Done, and it reaches
 * Done only after its last hook, which is what a waiting Cancel relies on.
 */
#include "net/http/curl_worker.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Kelmora {
namespace {

// A count other than the one passed in makes curl fail the transfer, so 0 turns a false from
// OnData into an abort with CURLE_WRITE_ERROR.
size_t WriteHook(char* data, size_t size, size_t count, void* user) {
  return static_cast<CurlTransfer*>(user)->OnData(data, size * count) ? size * count : 0;
}

size_t HeaderHook(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  static_cast<CurlTransfer*>(user)->OnHeader(line);
  return size * count;
}

}  // namespace

long CurlTransfer::ResponseCode() const {
  long status = 0;
  if (easy_) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

int64_t CurlTransfer::ContentLength() const {
  curl_off_t length = -1;
  if (easy_) curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length;
}

CurlWorker& CurlWorker::Shared() {
  static CurlWorker worker;
  return worker;
}

CurlWorker::CurlWorker() {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("Failed to start the HTTP worker: no curl multi handle.");
  thread_ = std::thread([this] { Run(); });
}

CurlWorker::~CurlWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void CurlWorker::Start(std::shared_ptr<CurlTransfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    if (transfer->phase_ != CurlTransfer::Phase::Idle)
      throw std::logic_error("CurlWorker: a transfer is started once");
    transfer->phase_ = CurlTransfer::Phase::Queued;
    queued_.push_back(std::move(transfer));
  }
  // A wakeup sent before the thread reaches curl_multi_poll is kept and makes that poll return at
  // once, so the new entry isn't left waiting.
  curl_multi_wakeup(multi_);
}

void CurlWorker::Cancel(const std::shared_ptr<CurlTransfer>& transfer) {
  std::unique_lock lock(mutex_);
  switch (transfer->phase_) {
    case CurlTransfer::Phase::Idle:
    case CurlTransfer::Phase::Done:
      return;
    case CurlTransfer::Phase::Queued:
      std::erase(queued_, transfer);
      transfer->phase_ = CurlTransfer::Phase::Done;
      return;
    case CurlTransfer::Phase::Running:
      cancel_.push_back(transfer);
      break;
  }
  curl_multi_wakeup(multi_);
  // The wait gives up the mutex while it sleeps; Release needs it to set Done. The phase is tested
  // again on each wake because released_ is shared by the waiters of every transfer.
  released_.wait(lock, [&] { return transfer->phase_ == CurlTransfer::Phase::Done; });
}

void CurlWorker::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) break;
    }
    AddQueued();
    // Comes after AddQueued, so a transfer cancelled while it was being added already has its
    // handle here.
    CancelRequested();
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
      if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  while (!running_.empty()) Release(running_.begin()->first);
  std::lock_guard lock(mutex_);
  // These never got a handle, so they end without OnDone; Done still makes a later Cancel return
  // at once.
  for (auto& t : queued_) t->phase_ = CurlTransfer::Phase::Done;
  queued_.clear();
  released_.notify_all();
}

void CurlWorker::AddQueued() {
  std::vector<std::shared_ptr<CurlTransfer>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queued_);
    for (auto& t : batch) t->phase_ = CurlTransfer::Phase::Running;
  }
  for (auto& t : batch) {
    CURL* easy = curl_easy_init();
    t->error_buffer_[0] = '\0';
    std::string error = "Failed to create a curl handle.";
    bool ok = easy != nullptr;
    if (ok) {
      t->easy_ = easy;
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error_buffer_);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteHook);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderHook);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
      ok = t->Configure(easy, error) && curl_multi_add_handle(multi_, easy) == CURLM_OK;
    }
    if (ok) {
      running_.emplace(easy, t);
      continue;
    }
    // Comes before Done is set, so a Cancel waiting on this transfer can't return while the hook
    // is still running.
    t->OnDone(CURLE_FAILED_INIT, 0, error);
    if (easy) curl_easy_cleanup(easy);
    t->easy_ = nullptr;
    std::lock_guard lock(mutex_);
    t->phase_ = CurlTransfer::Phase::Done;
    released_.notify_all();
  }
}

void CurlWorker::CancelRequested() {
  std::vector<std::shared_ptr<CurlTransfer>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(cancel_);
  }
  for (auto& t : batch)
    if (t->easy_ && running_.count(t->easy_)) Release(t->easy_);
}

void CurlWorker::Finish(CURL* easy, CURLcode code) {
  auto it = running_.find(easy);
  if (it == running_.end()) return;
  std::shared_ptr<CurlTransfer> t = it->second;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  std::string error =
      t->error_buffer_[0] ? t->error_buffer_ : (code == CURLE_OK ? "" : curl_easy_strerror(code));
  t->OnDone(code, status, error);
  Release(easy);
}

void CurlWorker::Release(CURL* easy) {
  auto it = running_.find(easy);
  std::shared_ptr<CurlTransfer> t = std::move(it->second);
  running_.erase(it);
  // The handle must leave the multi handle before its cleanup, and both precede Done because curl
  // holds pointers to the transfer and its error buffer until then.
  curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  t->easy_ = nullptr;
  std::lock_guard lock(mutex_);
  t->phase_ = CurlTransfer::Phase::Done;
  released_.notify_all();
}

}  // namespace Kelmora
