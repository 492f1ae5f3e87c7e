#pragma once
// Reads a URL, in practice a local file ("file://" or a plain path) or the package data
// directory, with up to ten retries. Callers run Fetch() while the request has not finished.
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "net/http/http_get.h"

namespace Kelmora {

class WWWRequest {
 public:
  enum class State { NOTINIT = 0, ACTING = 1, ERROR = 2, OK = 3 };

  // Starts the transfer at once. A text longer than `max_body` (0: no cap) is an error at once.
  explicit WWWRequest(std::string url, size_t max_body = 0);

  // One wait-and-evaluate step: waits for the transfer, then retries it, or finishes.
  engine::Task Fetch();
  void Dispose();
  bool Finished() const { return WWWState == State::OK || WWWState == State::ERROR; }
  // The text once OK, the error text once ERROR.
  const std::string& Content() const { return _Content; }

  // A URL for the transfer: a path without a scheme becomes a "file://" URL (FileUrl).
  static std::string TransferUrl(const std::string& url);

  std::string URL;
  State WWWState = State::NOTINIT;
  int TrailTime = 10;

 private:
  void Begin();
  size_t max_body_ = 0;
  std::unique_ptr<HttpGet> www;
  std::string _Content;
};

}  // namespace Kelmora
