#pragma once
// The set-up every HTTP transfer shares: GET (or POST) over HTTP/1.1, redirects followed within
// http and https, time-outs for servers that never answer, and for https the server certificate
// checked against the build's CA bundle (the system's when none is set).
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace Kelmora::http {

// Schemes a transfer may use.
inline constexpr const char* kWebProtocols = "http,https";
inline constexpr const char* kLocalOrWebProtocols = "file,http,https";

// A connection not made in this time, or a transfer silent this long, fails.
inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kSilenceTimeoutSeconds = 60;
// Tests shorten the silence; requests set up afterwards use it (main thread).
void set_silence_timeout_seconds(long seconds);

// A GET for host code (the launch's version and manifest reads) fails after this much silence in
// one attempt, and gives up, resends included, once this much time has passed since its start.
struct FetchBounds {
  long silence_seconds = 30;
  long total_seconds = 100;
};
FetchBounds fetch_bounds();
// Tests shorten them; requests created afterwards use them (main thread).
void set_fetch_bounds(FetchBounds bounds);

struct RequestSetup {
  std::string url;
  std::string post_body;  // sent as the body when `post`
  bool post = false;
  std::string ca_bundle;  // empty: the system's certificate store
  long silence_timeout = kSilenceTimeoutSeconds;
  long total_timeout_ms = 0;  // the whole transfer; 0: no bound
  size_t max_body = 0;        // a longer body ends the transfer (HttpGet); 0: no cap
  const char* protocols = kWebProtocols;
};

// Captures the CA bundle of the build settings in force and the silence time-out; call on the main
// thread.
RequestSetup MakeSetup(std::string url);

// True when the URL's scheme is https, in any letter case.
bool IsHttps(std::string_view url);
void Configure(CURL* easy, const RequestSetup& setup);

// 2xx.
inline bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }
// The status written as one word, e.g. "NotFound"; the number for a status without a name;
// "NoResponse" when no response arrived at all.
std::string StatusName(long status);
// The failure text of a response with a status that is not a success.
std::string StatusFailureText(long status);

}  // namespace Kelmora::http
