#pragma once
// What the two script- and launch-side GET types share: each attempt is a frame task on the
// network manager that starts one transfer on the network thread and looks at it once per frame,
// so the steps that wait for an answer read as before while a slow server no longer stalls frames.
// A failed attempt is sent again at once while resends are left (and, with a bound, time is left;
// a body over the cap is not sent again).
#include <chrono>
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "net/http/http_get.h"

namespace Kelmora {

class ResendingRequest : public std::enable_shared_from_this<ResendingRequest> {
 public:
  virtual ~ResendingRequest() = default;

  int ReconnectTimes = 0;  // resends still allowed
  bool post = false;

 protected:
  // Caps the body of every attempt; 0: no cap.
  size_t max_body_ = 0;
  // Bounds the whole request from now on, resends included (http::fetch_bounds()).
  void BoundFromNow();

  // One attempt: GET `url`, or POST `body` to it.
  void StartAttempt(const std::string& url, const std::string& body);
  virtual void OnResponse(const std::string& body) = 0;
  // A failed attempt with resends left; Resend follows.
  virtual void OnRetry(const HttpGet::Result&) {}
  virtual void Resend() = 0;
  virtual void OnFailure(const HttpGet::Result& failure) = 0;

 private:
  bool TimeLeft() const;
  std::chrono::steady_clock::time_point deadline_{};  // none while it is the epoch
  long silence_seconds_ = 0;                          // 0: the set-up's
  static engine::Task Attempt(std::shared_ptr<ResendingRequest> self, http::RequestSetup setup);
};

}  // namespace Kelmora
