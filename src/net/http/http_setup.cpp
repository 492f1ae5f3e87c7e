/*
 * Gathers the options of a transfer and applies them to a curl handle, and names HTTP statuses for
 * messages. MakeSetup copies the current CA bundle and silence time-out into the setup, so later
 * changes to the globals leave it alone; callers adjust that copy before Configure turns it into
 * curl options.
 */
#include "net/http/http_setup.h"

#include <fmt/format.h>
#include <strings.h>

#include "host/build_settings.h"

namespace Kelmora::http {

namespace {
long g_silence_timeout = kSilenceTimeoutSeconds;
FetchBounds g_fetch_bounds;
}  // namespace

void set_silence_timeout_seconds(long seconds) { g_silence_timeout = seconds; }

FetchBounds fetch_bounds() { return g_fetch_bounds; }

void set_fetch_bounds(FetchBounds bounds) { g_fetch_bounds = bounds; }

RequestSetup MakeSetup(std::string url) {
  RequestSetup s;
  s.url = std::move(url);
  s.ca_bundle = BuildSettings::Current().http_ca_bundle;
  s.silence_timeout = g_silence_timeout;
  return s;
}

bool IsHttps(std::string_view url) { return url.size() >= 5 && strncasecmp(url.data(), "https", 5) == 0; }

void Configure(CURL* easy, const RequestSetup& setup) {
  curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, setup.protocols);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A sixth redirect fails the transfer, so a redirect loop comes to an end.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // A server that never answers must end in a failure (and a resend), not wait forever.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Works together with the next option: a transfer averaging under 1 byte per second for
  // silence_timeout seconds is ended. A slow but steady one isn't.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, setup.silence_timeout);
  // Skipped at 0, which leaves curl's default of no overall limit.
  if (setup.total_timeout_ms > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, setup.total_timeout_ms);
  // A redirect never leaves https for plain http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(setup.url) ? "https" : kWebProtocols);
  if (setup.post) {
    // The explicit size lets a body with null bytes go out whole; curl would otherwise measure it
    // with strlen.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup.post_body.size()));
    // Curl keeps only this pointer, so the setup and its post_body must stay alive and unchanged
    // until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, setup.post_body.c_str());
  }
  if (IsHttps(setup.url)) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the requested host; VERIFYPEER alone checks only its
    // chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!setup.ca_bundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, setup.ca_bundle.c_str());
  }
}

std::string StatusName(long status) {
  switch (status) {
    case 0:
      return "NoResponse";
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "NoContent";
    case 206:
      return "PartialContent";
    case 300:
      return "MultipleChoices";
    case 301:
      return "MovedPermanently";
    case 302:
      return "Found";
    case 303:
      return "SeeOther";
    case 304:
      return "NotModified";
    case 307:
      return "TemporaryRedirect";
    case 308:
      return "PermanentRedirect";
    case 400:
      return "BadRequest";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "NotFound";
    case 405:
      return "MethodNotAllowed";
    case 406:
      return "NotAcceptable";
    case 408:
      return "RequestTimeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "RequestEntityTooLarge";
    case 414:
      return "RequestUriTooLong";
    case 416:
      return "RequestedRangeNotSatisfiable";
    case 429:
      return "TooManyRequests";
    case 500:
      return "InternalServerError";
    case 501:
      return "NotImplemented";
    case 502:
      return "BadGateway";
    case 503:
      return "ServiceUnavailable";
    case 504:
      return "GatewayTimeout";
    case 505:
      return "HttpVersionNotSupported";
    default:
      // A status such as 418 has no case here and comes back as "418".
      return std::to_string(status);
  }
}

std::string StatusFailureText(long status) {
  return fmt::format("The server answered with HTTP status {} ({}).", status, StatusName(status));
}

}  // namespace Kelmora::http
