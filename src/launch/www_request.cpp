#include "launch/www_request.h"

#include <fmt/format.h>

#include <cctype>

namespace Kelmora {

WWWRequest::WWWRequest(std::string url) : URL(std::move(url)) { Begin(); }

std::string WWWRequest::TransferUrl(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string out = "file://";
  for (unsigned char c : url) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

void WWWRequest::Begin() {
  http::RequestSetup setup = http::MakeSetup(TransferUrl(URL));
  setup.protocols = http::kLocalOrWebProtocols;
  www = std::make_unique<HttpGet>(std::move(setup));
}

engine::Task WWWRequest::Fetch() {
  if (Finished()) co_return;
  if (www) co_await engine::WaitUntil([this] { return !www || www->done(); });
  if (!www) co_return;  // disposed while waiting
  const HttpGet::Result& r = www->result();
  if (r.is_error && TrailTime > 0) {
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
