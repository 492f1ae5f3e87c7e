#pragma once
// A GET (or POST) for host code, answered once through a callback with (is_error, text).
#include <functional>
#include <memory>
#include <string>

#include "net/http/resending_request.h"

namespace Kelmora {

class HTTPLocalRequest : public ResendingRequest {
 public:
  using ResponseDelegate = std::function<void(bool is_error, const std::string& text)>;
  // Sees the final failure (its status, whether the body was too long) before the callback.
  using FailureDelegate = std::function<void(const HttpGet::Result& failure)>;

  // Stores the arguments and starts the first attempt at once. The request keeps itself alive
  // until its callback has run. The whole request, resends included, is bounded in time
  // (http::fetch_bounds()); a body longer than `max_body` (0: no cap) fails at once.
  static std::shared_ptr<HTTPLocalRequest> Create(std::string url, std::string content, bool post,
                                                  int reconnect_times, ResponseDelegate callback,
                                                  size_t max_body = 0, FailureDelegate on_failure = nullptr);
  void Resend() override;

  ResponseDelegate Callback;
  FailureDelegate FailureDetail;
  std::string url;
  std::string content;

 private:
  HTTPLocalRequest() = default;
  void OnResponse(const std::string& body) override;
  void OnFailure(const HttpGet::Result& failure) override;
};

}  // namespace Kelmora
