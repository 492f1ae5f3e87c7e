#pragma once
// A whole-body transfer on the network thread whose outcome the main thread polls once per frame.
#include <atomic>
#include <memory>
#include <string>

#include "net/http/curl_worker.h"
#include "net/http/http_setup.h"

namespace Kelmora {

class HttpGet {
 public:
  struct Result {
    bool is_error = false;
    std::string text;        // the body, or the failure text
    long status = 0;         // 0: no response arrived
    bool too_large = false;  // the body passed the set-up's max_body; sending it again is no use
  };

  // Starts the transfer at once.
  explicit HttpGet(http::RequestSetup setup);
  // Cancels a transfer still in flight.
  ~HttpGet();
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

  bool done() const;
  // Only once done() is true.
  const Result& result() const;

 private:
  class Transfer;
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace Kelmora
