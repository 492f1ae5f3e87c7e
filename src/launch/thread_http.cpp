#include "launch/thread_http.h"

#include <fmt/format.h>
#include <strings.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/core/log.h"
#include "files/file_hasher.h"
#include "files/file_utility.h"
#include "files/md5_stream.h"
#include "launch/web_req_state.h"
#include "net/http/curl_worker.h"
#include "net/http/http_setup.h"

namespace Kelmora {

// Worker side of one transfer: every member is touched by the network thread's hooks, then by the
// hasher's thread for the MD5 verdict, and by Stop() once both have let go.
class ThreadHTTP::Transfer : public CurlTransfer {
 public:
  static constexpr long kBufferSize = 512 * 1024;
  static constexpr int64_t kHashAsideBytes = 1024 * 1024;

  struct Spec {
    std::string file, md5, origin_url;
    int64_t max_bytes = 0;
    Checker check;
    Transform transform;
    bool staged = false;
  };

  Transfer(std::shared_ptr<Status> status, http::RequestSetup setup, Spec spec)
      : status_(std::move(status)), setup_(std::move(setup)), spec_(std::move(spec)) {}
  ~Transfer() override {
    if (headers_) curl_slist_free_all(headers_);
  }

  bool Configure(CURL* easy, std::string& error) override {
    try {
      std::filesystem::create_directories(std::filesystem::path(spec_.file).parent_path());
      state_.emplace(spec_.file);
      if (state_->HeldBytes() > 0 && !HeldIsSameFile()) state_->DropHeld();
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
    http::Configure(easy, setup_);
    // Fewer, larger writes; still one fixed buffer per transfer, whatever the file's size.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
    if (state_->HeldBytes() > 0) {
      range_ = std::to_string(state_->HeldBytes()) + "-";
      curl_easy_setopt(easy, CURLOPT_RANGE, range_.c_str());
      // The server sends the rest only if its file is still the one the held bytes came from.
      if (const std::string& v = state_->HeldRecord()->validator; !v.empty()) {
        headers_ = curl_slist_append(headers_, ("If-Range: " + v).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
      }
    }
    return true;
  }

  void OnHeader(std::string_view line) override {
    if (line.starts_with("HTTP/")) {
      range_start_.reset();
      etag_.clear();
      last_modified_.clear();
    }
    if (auto v = HeaderValue(line, "content-range:"); v && v->starts_with("bytes ")) {
      int64_t start = 0;
      std::string_view rest = v->substr(6);
      if (std::from_chars(rest.data(), rest.data() + rest.size(), start).ec == std::errc())
        range_start_ = start;
    }
    // Only a strong ETag may validate a range.
    if (auto v = HeaderValue(line, "etag:"); v && v->starts_with('"')) etag_ = *v;
    if (auto v = HeaderValue(line, "last-modified:")) last_modified_ = *v;
  }

  bool OnData(const char* data, size_t size) override {
    try {
      if (!accepted_ && !Accept(ResponseCode())) return false;
      if (written_ + static_cast<int64_t>(size) > spec_.max_bytes) {
        too_large_ = true;
        return false;
      }
      state_->Write(data, size);
      written_ += static_cast<int64_t>(size);
      status_->received.fetch_add(static_cast<int64_t>(size));
      if (md5_stream_) md5_stream_->Update(data, size);
      if (hasher_) hasher_->Advance(written_);
    } catch (const std::exception& e) {
      failure_ = e.what();
      return false;
    }
    status_->responsed.store(true, std::memory_order_release);
    return true;
  }

  void OnDone(CURLcode code, long status, const std::string& error) override {
    try {
      if (failure_.empty() && !too_large_ && code == CURLE_OK && !accepted_) Accept(status);
      if (too_large_) {
        Mismatch(fmt::format("is larger than the {} bytes announced", spec_.max_bytes));
      } else if (!failure_.empty() || code != CURLE_OK) {
        if (failure_.empty()) failure_ = error;
        Fail();
      } else {
        state_->Finish();
        if (md5_stream_) {
          Compare(md5_stream_->HexDigest());
        } else if (!hasher_) {
          engine::Log::Info(" ReadDataCallback FINISH 1 " + setup_.url);
          Install();
        } else {
          // The verdict comes from the hasher's thread once it has caught up.
          hasher_->Finish([this](const std::string& computed, const std::string& failure) {
            Verdict(computed, failure);
            status_->responsed.store(true, std::memory_order_release);
          });
        }
      }
    } catch (const std::exception& e) {
      failure_ = e.what();
      Fail();
    }
    status_->responsed.store(true, std::memory_order_release);
  }

  // Closes the file; only once the network thread has let go. Waits for a verdict in progress.
  void Close() {
    hasher_.reset();
    state_.reset();
  }

 private:
  static std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() < name.size() || strncasecmp(line.data(), name.data(), name.size()) != 0) return {};
    std::string_view v = line.substr(name.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.remove_suffix(1);
    return v;
  }

  // Held bytes are resumed only when they are known to be a part of the file asked for: of the
  // same expected MD5, or, without one, of the same URL with a validator for If-Range.
  bool HeldIsSameFile() const {
    const auto& r = state_->HeldRecord();
    if (!r) return false;
    if (!spec_.md5.empty()) return r->md5 == spec_.md5;
    return r->md5.empty() && r->url == spec_.origin_url && !r->validator.empty();
  }

  // Only a whole answer (200), or the continuation of the held bytes that was asked for (206).
  bool Accept(long status) {
    const int64_t held = state_->HeldBytes();
    if (status == 200) {
      state_->StartOver({spec_.md5, spec_.origin_url, etag_.empty() ? last_modified_ : etag_});
      written_ = 0;
    } else if (status == 206 && held > 0 && range_start_ == held) {
      state_->ContinueFrom(held);
      written_ = held;
      resumed_ = true;
    } else {
      failure_ = http::StatusFailureText(status);
      // The held bytes are of no use to a server that cannot continue them.
      if (held > 0) state_->Discard();
      return false;
    }
    accepted_ = true;
    if (ContentLength() >= 0 && written_ + ContentLength() > spec_.max_bytes) {
      too_large_ = true;
      return false;
    }
    // Small whole files are hashed here, where handing them to a thread would cost more than the
    // hashing; large or resumed ones by a hasher of their own.
    const bool small_whole = written_ == 0 && ContentLength() >= 0 && ContentLength() < kHashAsideBytes;
    if (!spec_.md5.empty() && small_whole) {
      md5_stream_.emplace();
    } else if (!spec_.md5.empty()) {
      hasher_.emplace(state_->temp_path());
      hasher_->Advance(written_);
    }
    engine::Log::Info(" ReadDataCallback BEGIN  " + setup_.url);
    return true;
  }

  void Fail() {
    engine::Log::Error(failure_ + " " + setup_.url);
    state_.reset();
    status_->failure = failure_;
    status_->state.store(State::Error, std::memory_order_release);
  }

  void Verdict(const std::string& computed, const std::string& failure) {
    try {
      if (!failure.empty()) throw std::runtime_error(failure);
      Compare(computed);
    } catch (const std::exception& e) {
      failure_ = e.what();
      Fail();
    }
  }

  void Compare(const std::string& computed) {
    engine::Log::Info("ReadDataCallback PATH " + spec_.file);
    auto line = [&](const char* label) {
      return label + setup_.url + " MD5 " + computed + " " + spec_.md5 + " " + spec_.file;
    };
    if (computed == spec_.md5) {
      engine::Log::Info(line(" ReadDataCallback FINISH 2 "));
      Install();
      return;
    }
    Mismatch(fmt::format("has the MD5 {}, expected {}", computed, spec_.md5),
             line(" ReadDataCallback FINISHED 3 "), line(" ReadDataCallback ERROR 4 "));
  }

  // What was served is not the file asked for; the trace lines of the last and of another attempt.
  void Mismatch(const std::string& why, std::string last_line = "", std::string retry_line = "") {
    state_->Discard();
    // A resumed file may mismatch because of what an earlier transfer left; the next transfer is
    // whole, and only whole ones use up trials.
    const int left = resumed_ ? status_->trial_time.load() : status_->trial_time.fetch_sub(1) - 1;
    const std::string text = fmt::format("'{}' {}", spec_.file, why);
    if (left <= 0) {
      engine::Log::Error(last_line.empty() ? text : last_line);
      status_->failure = fmt::format("{}, after {} transfers; it is not installed.", text, kTrials);
      status_->state.store(State::Failed, std::memory_order_release);
      return;
    }
    engine::Log::Info(retry_line.empty() ? text : retry_line);
    status_->failure = text;
    status_->content_error = true;
    status_->state.store(State::Error, std::memory_order_release);
  }

  void Install() {
    if (spec_.transform) {
      if (std::string why = spec_.transform(state_->temp_path()); !why.empty()) {
        Mismatch("could not be made: " + why);
        return;
      }
    }
    if (spec_.check) {
      if (std::string why = spec_.check(state_->temp_path()); !why.empty()) {
        Mismatch("is refused: " + why);
        return;
      }
    }
    state_->Install(spec_.staged);
    state_.reset();
    const std::function<void()> finish = [&] {
      status_->state.store(State::Finished, std::memory_order_release);
    };
    if (status_->on_finished) status_->on_finished(finish);
    finish();
  }

  std::shared_ptr<Status> status_;
  http::RequestSetup setup_;
  Spec spec_;
  std::optional<WebReqState> state_;
  std::optional<Md5Stream> md5_stream_;  // an expected MD5 of a small whole file
  std::optional<FileHasher> hasher_;     // an expected MD5 otherwise
  int64_t written_ = 0;
  std::string range_;
  curl_slist* headers_ = nullptr;
  std::optional<int64_t> range_start_;
  std::string etag_, last_modified_;
  std::string failure_;
  bool accepted_ = false;
  bool resumed_ = false;
  bool too_large_ = false;
};

ThreadHTTP::ThreadHTTP(std::string tag, std::string destination_folder, std::string url, float weight,
                       std::string md5)
    : destination(std::move(destination_folder)),
      tag(std::move(tag)),
      url(url + "?t=" + std::to_string(FileUtility::GetCurrentTimeStamp())),
      origin_url(std::move(url)),
      md5(std::move(md5)),
      Weight(weight),
      setup_(std::make_unique<http::RequestSetup>(http::MakeSetup(this->url))) {}

std::string ThreadHTTP::DestinationFile() const {
  std::string_view folder = destination, name = tag;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(folder) + "/" + std::string(name);
}

std::shared_ptr<ThreadHTTP> ThreadHTTP::Renewed() const {
  auto next = std::make_shared<ThreadHTTP>(tag, destination, origin_url, Weight, md5);
  next->status_->trial_time.store(trial_time());
  next->max_bytes = max_bytes;
  next->check = check;
  next->transform = transform;
  next->staged = staged;
  next->fallback = fallback;
  next->failures = failures;
  next->restarts = restarts;
  return next;
}

ThreadHTTP::~ThreadHTTP() { Stop(); }

// May run on the network thread, when the downloader refills a slot there.
void ThreadHTTP::AsyDownLoad() {
  if (transfer_) throw std::logic_error("ThreadHTTP: a task is started once");
  status_->responsed.store(false);
  StockTime = 0;
  status_->state.store(State::Running);
  transfer_ = std::make_shared<Transfer>(
      status_, *setup_,
      Transfer::Spec{DestinationFile(), md5, origin_url, max_bytes, check, transform, staged});
  CurlWorker::Shared().Start(transfer_);
}

ThreadHTTP::State ThreadHTTP::GetState() const { return status_->state.load(std::memory_order_acquire); }

bool ThreadHTTP::HasResponse() { return status_->responsed.exchange(false, std::memory_order_acq_rel); }

void ThreadHTTP::Stop() {
  if (!transfer_) return;
  CurlWorker::Shared().Cancel(transfer_);
  transfer_->Close();
}

int ThreadHTTP::trial_time() const { return status_->trial_time.load(); }

std::string ThreadHTTP::failure() const {
  const State s = GetState();
  return s == State::Failed || s == State::Error ? status_->failure : std::string();
}

bool ThreadHTTP::content_error() const { return GetState() == State::Error && status_->content_error; }

int64_t ThreadHTTP::received() const { return status_->received.load(); }

}  // namespace Kelmora
