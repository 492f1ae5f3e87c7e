/*
 * Reads the text behind a URL or plain path. The constructor starts the transfer, and each Fetch
 * waits for the current one and judges it: a failed try starts the next transfer and leaves the
 * state unfinished, so the caller runs Fetch again.
 */
#include "launch/www_request.h"

#include "launch/launch_paths.h"

namespace Kelmora {

WWWRequest::WWWRequest(std::string url, size_t max_body) : URL(std::move(url)), max_body_(max_body) {
  Begin();
}

std::string WWWRequest::TransferUrl(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  return FileUrl(url);
}

void WWWRequest::Begin() {
  http::RequestSetup setup = http::MakeSetup(TransferUrl(URL));
  setup.protocols = http::kLocalOrWebProtocols;
  setup.max_body = max_body_;
  www = std::make_unique<HttpGet>(std::move(setup));
}

engine::Task WWWRequest::Fetch() {
  if (Finished()) co_return;
  if (www) co_await engine::WaitUntil([this] { return !www || www->done(); });
  if (!www) co_return;  // disposed while waiting
  const HttpGet::Result& r = www->result();
  // TrailTime counts the retries left: starting at 10, up to eleven transfers run before ERROR. A
  // text over the cap ends at once.
  if (r.is_error && TrailTime > 0 && !r.too_large) {
    // This replaces the transfer that r may refer into, so r must not be read afterwards.
    Begin();
    TrailTime -= 1;
  } else if (r.is_error) {
    WWWState = State::ERROR;
    _Content = r.text;
  } else {
    WWWState = State::OK;
    _Content = r.text;
  }
}

void WWWRequest::Dispose() { www.reset(); }

}  // namespace Kelmora
