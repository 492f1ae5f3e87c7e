#include "net/http/resending_request.h"

#include "engine/core/log.h"
#include "host/game_facade.h"
#include "net/net_manager.h"

namespace Kelmora {

void ResendingRequest::StartAttempt(const std::string& url, const std::string& body) {
  http::RequestSetup setup = http::MakeSetup(url);
  setup.post = post;
  setup.post_body = body;
  auto* facade = GameFacade::Instance();
  NetManager* net = facade ? facade->GetNetManager() : nullptr;
  if (!net) {
    HttpGet::Result failure{true, "Failed to send an HTTP request to '" + url + "': no network manager.", 0};
    engine::Log::Error(failure.text);
    OnFailure(failure);
    return;
  }
  net->HTTPProgress(Attempt(shared_from_this(), std::move(setup)));
}

engine::Task ResendingRequest::Attempt(std::shared_ptr<ResendingRequest> self, http::RequestSetup setup) {
  HttpGet get(std::move(setup));
  co_await engine::WaitUntil([&get] { return get.done(); });
  const HttpGet::Result result = get.result();
  if (!result.is_error) {
    self->OnResponse(result.text);
  } else if (self->ReconnectTimes > 0) {
    self->OnRetry(result);
    self->Resend();
    co_return;
  } else {
    self->OnFailure(result);
  }
  co_await engine::NextFrame();
}

}  // namespace Kelmora
