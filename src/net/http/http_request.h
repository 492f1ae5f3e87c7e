#pragma once
// A GET (or POST) on behalf of the scripts to the game's HTTP service, answered by calling a
// script function with the response text.
#include <memory>
#include <string>

#include "engine/core/value.h"
#include "net/http/resending_request.h"

namespace Kelmora {

class HTTPRequest : public ResendingRequest {
 public:
  // Builds get_full_url and starts the first attempt at once.
  static std::shared_ptr<HTTPRequest> Create(std::string IP, int port, std::string url, std::string content,
                                             bool post, int reconnect_times, engine::Callback callback);
  void Resend() override;
  // Milestone hook of the launch; nothing listens yet.
  static void SendFootPrint(int ID, const std::string& info, int step) {}

  // The text the script function receives when the last attempt failed. Built by plain
  // concatenation, as the scripts expect it: quotes in the failure text are not escaped.
  static std::string ErrorText(const HttpGet::Result& failure);

  engine::Callback Callback;
  std::string IP;
  int port = 0;  // carried, not part of any URL
  std::string url;
  std::string content;
  std::string get_full_url;

 private:
  HTTPRequest() = default;
  void OnResponse(const std::string& body) override;
  void OnRetry(const HttpGet::Result& failure) override;
  void OnFailure(const HttpGet::Result& failure) override;
};

}  // namespace Kelmora
