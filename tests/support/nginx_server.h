#pragma once
// A real nginx as the update server of a test: started on a free loopback port with its own
// configuration, temporary and log folders in a fresh directory, serving a given root, and stopped
// (with its folders removed) when the object goes. Over https it presents a server certificate
// issued at test time by a certificate authority made with `openssl`.
//
// Fault injection, beside missing files (404):
//   /stall/<path>  serves <root>/<path>, but a request without a Range header gets the first
//                  `stall_after` bytes and then one byte a second; a ranged request runs at full
//                  speed. So a stalled transfer that resumes with a range completes.
//   /slow/<path>   serves <root>/<path> at `slow_rate` bytes a second.
//   /norange/<path> serves <root>/<path> ignoring Range headers (always a whole 200 answer), with
//                  the same stall as /stall/ for requests without a Range header.
//   `extra_locations` adds raw location blocks (e.g. `location = /x { return 206 "y"; }`).
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// A certificate authority made with openssl: its certificate and key in `dir`.
struct TestCa {
  std::string cert;
  std::string key;
  static TestCa Make(const std::string& dir, const std::string& name);
};

struct NginxOptions {
  std::string root;
  bool https = false;
  size_t stall_after = 64 * 1024;
  size_t slow_rate = 64 * 1024;
  std::string extra_locations;
};

// One line of the access log.
struct NginxRequest {
  std::string method;
  std::string uri;  // with the query
  int status = 0;
  std::string range;  // the Range header, "" when absent
  long long bytes_sent = 0;
};

class NginxServer {
 public:
  // Throws std::runtime_error with nginx's error log when it does not come up.
  explicit NginxServer(NginxOptions options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/".
  std::string base_url() const;
  // The CA that issued the server certificate (https only).
  const TestCa& ca() const { return ca_; }
  // The requests answered so far, in order. nginx logs a request just after its answer has gone
  // out, so a test that has just read an answer waits for its line with WaitForRequests.
  std::vector<NginxRequest> Requests() const;
  // Requests() once `done` holds for it, or after five seconds.
  std::vector<NginxRequest> WaitForRequests(
      const std::function<bool(const std::vector<NginxRequest>&)>& done) const;
  std::vector<NginxRequest> WaitForRequests(size_t at_least) const;
  std::string ErrorLog() const;

 private:
  void WriteConfig();
  bool TryStart();
  void Stop();

  NginxOptions options_;
  TempDir dir_;
  TestCa ca_;
  int port_ = 0;
  int pid_ = -1;
};

}  // namespace testsupport
