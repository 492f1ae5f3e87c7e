/*
 * Collects a response body in memory on the network thread and hands the outcome to a polling
 * thread. The constructor starts the transfer, the hooks fill the body and then the result, and
 * done_ is set last, after which the network thread no longer touches the result. Destroying the
 * object early cancels the transfer and waits for it to end.
 */
#include "net/http/http_get.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Kelmora {

class HttpGet::Transfer : public CurlTransfer {
 public:
  explicit Transfer(http::RequestSetup setup) : setup_(std::move(setup)) {}

  bool Configure(CURL* easy, std::string&) override {
    http::Configure(easy, setup_);
    return true;
  }
  bool OnData(const char* data, size_t size) override {
    const size_t cap = setup_.max_body;
    // Checks the announced length too, so an oversized body stops at its first bytes. With a cap
    // of 100, 90 bytes held and 20 arriving, 110 > 100 aborts.
    if (cap && (body_.size() + size > cap || ContentLength() > static_cast<int64_t>(cap))) {
      too_large_ = true;
      return false;
    }
    body_.append(data, size);
    return true;
  }
  void OnDone(CURLcode code, long status, const std::string& error) override {
    result_.status = status;
    // An error page over the cap is still the status's failure (and sent again like one).
    if (too_large_ && (status == 0 || http::IsSuccessStatus(status))) {
      result_.is_error = true;
      result_.too_large = true;
      result_.text = fmt::format("The answer is longer than {} bytes.", setup_.max_body);
    } else if (code != CURLE_OK) {
      result_.is_error = true;
      result_.text = error;
    } else if (status != 0 && !http::IsSuccessStatus(status)) {
      // status 0: a local file, which has no status.
      result_.is_error = true;
      result_.text = http::StatusFailureText(status);
    } else {
      result_.text = std::move(body_);
    }
    body_.clear();
    // The release store pairs with the acquire load in done(), so a thread that sees true also
    // sees the finished result_.
    done_.store(true, std::memory_order_release);
  }

  std::atomic<bool> done_{false};
  Result result_;  // written before done_, read after it

 private:
  http::RequestSetup setup_;
  std::string body_;
  bool too_large_ = false;
};

HttpGet::HttpGet(http::RequestSetup setup) : transfer_(std::make_shared<Transfer>(std::move(setup))) {
  CurlWorker::Shared().Start(transfer_);
}

HttpGet::~HttpGet() {
  if (!done()) CurlWorker::Shared().Cancel(transfer_);
}

bool HttpGet::done() const { return transfer_->done_.load(std::memory_order_acquire); }

const HttpGet::Result& HttpGet::result() const {
  if (!done()) throw std::logic_error("HttpGet: result read before the transfer ended");
  return transfer_->result_;
}

}  // namespace Kelmora
