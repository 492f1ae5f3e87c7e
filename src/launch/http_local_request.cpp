/*
 * Carries one GET or POST from Create() through its resends to a single answer, handing the body
 * or the failure text to the callback.
 */
#include "launch/http_local_request.h"

namespace Kelmora {

std::shared_ptr<HTTPLocalRequest> HTTPLocalRequest::Create(std::string url, std::string content, bool post,
                                                           int reconnect_times, ResponseDelegate callback,
                                                           size_t max_body, FailureDelegate on_failure) {
  std::shared_ptr<HTTPLocalRequest> r(new HTTPLocalRequest());
  r->url = std::move(url);
  r->content = std::move(content);
  r->post = post;
  r->ReconnectTimes = reconnect_times;
  r->Callback = std::move(callback);
  r->FailureDetail = std::move(on_failure);
  r->max_body_ = max_body;
  // The time bound is set once here and not in Resend(), so the resends spend what is left of it.
  r->BoundFromNow();
  r->StartAttempt(r->url, r->content);
  return r;
}

void HTTPLocalRequest::Resend() {
  // A resend uses up one of the reconnect_times and sends the stored url unchanged, its time stamp
  // included.
  ReconnectTimes -= 1;
  StartAttempt(url, content);
}

void HTTPLocalRequest::OnResponse(const std::string& body) {
  if (Callback) Callback(false, body);
}

void HTTPLocalRequest::OnFailure(const HttpGet::Result& failure) {
  if (FailureDetail) FailureDetail(failure);
  if (Callback) Callback(true, failure.text);
}

}  // namespace Kelmora
