/*
 * Sends a script's GET or POST and passes the response text, or an error text, to its callback.
 * Create builds the URL once and every resend reuses it; a GET carries content in the query
 * string, a POST carries it as the body. The base class decides after each attempt whether to
 * answer, resend or fail.
 */
#include "net/http/http_request.h"

#include "engine/core/log.h"
#include "host/const_manager.h"
#include "host/game_facade.h"

namespace Kelmora {
namespace {

bool PtrOn() {
  auto* facade = GameFacade::Instance();
  auto* consts = facade ? facade->GetConstManager() : nullptr;
  return consts && consts->PTR;
}

}  // namespace

std::shared_ptr<HTTPRequest> HTTPRequest::Create(std::string IP, int port, std::string url,
                                                 std::string content, bool post, int reconnect_times,
                                                 engine::Callback callback) {
  std::shared_ptr<HTTPRequest> r(new HTTPRequest());
  r->IP = std::move(IP);
  r->port = port;
  r->url = std::move(url);
  r->content = std::move(content);
  r->post = post;
  r->ReconnectTimes = reconnect_times;
  r->Callback = std::move(callback);
  if (post)
    r->get_full_url = "http://" + r->IP + "/" + r->url;
  else
    r->get_full_url = std::string(PtrOn() ? "https://" : "http://") + r->IP + "/" + r->url + "?" + r->content;
  engine::Log::Info("full_url " + r->get_full_url);
  // Needs r to own the object already, since the attempt calls shared_from_this. Without a network
  // manager the callback runs with the error before Create returns.
  r->StartAttempt(r->get_full_url, r->post ? r->content : "");
  return r;
}

void HTTPRequest::Resend() {
  // Counted before the attempt starts: a ReconnectTimes of 2 allows three attempts in total.
  ReconnectTimes -= 1;
  StartAttempt(get_full_url, post ? content : "");
}

std::string HTTPRequest::ErrorText(const HttpGet::Result& failure) {
  return "{ \"Error\": \"" + failure.text + "\", \"Code\" :" + http::StatusName(failure.status) + "}";
}

void HTTPRequest::OnResponse(const std::string& body) {
  if (Callback) {
    const engine::Value args[] = {engine::Value(body)};
    Callback->Call(args);
  }
}

void HTTPRequest::OnRetry(const HttpGet::Result& failure) {
  engine::Log::Error("WebException " + get_full_url + " " + failure.text);
}

void HTTPRequest::OnFailure(const HttpGet::Result& failure) {
  // Emptied before the call, so a repeated failure would find no callback to run.
  engine::Callback callback = std::move(Callback);
  Callback.reset();
  if (callback) {
    const engine::Value args[] = {engine::Value(ErrorText(failure))};
    callback->Call(args);
  }
}

}  // namespace Kelmora
