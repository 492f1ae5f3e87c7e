/*
 * Runs one HTTP request as a chain of attempts, each a frame task that polls an HttpGet. A
 * finished attempt ends in OnResponse, in OnFailure, or in OnRetry followed by Resend, which is
 * expected to start the next attempt. The optional deadline is set by BoundFromNow and not renewed
 * per attempt, so each attempt gets only the time that remains.
 */
#include "net/http/resending_request.h"

#include <algorithm>

#include "engine/core/log.h"
#include "host/game_facade.h"
#include "net/net_manager.h"

namespace Kelmora {

using ResendClock = std::chrono::steady_clock;

void ResendingRequest::BoundFromNow() {
  const http::FetchBounds b = http::fetch_bounds();
  deadline_ = ResendClock::now() + std::chrono::seconds(b.total_seconds);
  silence_seconds_ = b.silence_seconds;
}

bool ResendingRequest::TimeLeft() const {
  return deadline_ == ResendClock::time_point{} || ResendClock::now() < deadline_;
}

void ResendingRequest::StartAttempt(const std::string& url, const std::string& body) {
  http::RequestSetup setup = http::MakeSetup(url);
  setup.post = post;
  setup.post_body = body;
  setup.max_body = max_body_;
  // The bound can only shorten the silence limit: with 60 in the setup and 30 here, 30 applies.
  if (silence_seconds_ > 0) setup.silence_timeout = std::min(setup.silence_timeout, silence_seconds_);
  if (deadline_ != ResendClock::time_point{}) {
    // At least a millisecond: 0 would mean no bound to curl.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - ResendClock::now()).count();
    setup.total_timeout_ms = std::max<long>(1, static_cast<long>(left));
  }
  auto* facade = GameFacade::Instance();
  NetManager* net = facade ? facade->GetNetManager() : nullptr;
  if (!net) {
    HttpGet::Result failure{true, "Failed to send an HTTP request to '" + url + "': no network manager.", 0};
    engine::Log::Error(failure.text);
    // No resend is tried here, and OnFailure runs inside this call, not on a later frame.
    OnFailure(failure);
    return;
  }
  net->HTTPProgress(Attempt(shared_from_this(), std::move(setup)));
}

// Taking self by value makes the coroutine keep the request alive while it waits across frames.
engine::Task ResendingRequest::Attempt(std::shared_ptr<ResendingRequest> self, http::RequestSetup setup) {
  HttpGet get(std::move(setup));
  co_await engine::WaitUntil([&get] { return get.done(); });
  const HttpGet::Result result = get.result();
  if (!result.is_error) {
    self->OnResponse(result.text);
  } else if (self->ReconnectTimes > 0 && !result.too_large && self->TimeLeft()) {
    self->OnRetry(result);
    self->Resend();
    co_return;
  } else {
    self->OnFailure(result);
  }
  co_await engine::NextFrame();
}

}  // namespace Kelmora
