// The GET requests of the launch and the scripts, against nginx: answers, resends, https, local
// reads, and frames that keep coming while a server is slow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "launch/http_fixture.h"
#include "launch/http_local_request.h"
#include "launch/www_request.h"

namespace {

using httptest::HttpTest;

// A loopback socket that listens but never reads: connections complete, answers never come.
// The socket, or -1.
int ListenOnLoopback(int backlog, uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

struct Answer {
  int calls = 0;
  bool is_error = false;
  std::string text;
};

class LocalRequestTest : public HttpTest {
 protected:
  // GETs `url` (or POSTs "a=1" to it) and steps frames until the callback has run.
  Answer Get(const std::string& url, int resends, bool post = false) {
    auto answer = std::make_shared<Answer>();
    Kelmora::HTTPLocalRequest::Create(url, post ? "a=1" : "", post, resends,
                                      [answer](bool is_error, const std::string& text) {
                                        answer->calls++;
                                        answer->is_error = is_error;
                                        answer->text = text;
                                      });
    EXPECT_TRUE(StepUntil([&] { return answer->calls > 0; }));
    world.Step(*clock, 1.0 / 30);  // a second call would come now
    return *answer;
  }
};

TEST_F(LocalRequestTest, AnswersWithTheBody) {
  root.write("version.txt", "1.0.1");
  Serve();
  Answer a = Get(Url("version.txt?t=1"), 10);
  EXPECT_EQ(a.calls, 1);
  EXPECT_FALSE(a.is_error);
  EXPECT_EQ(a.text, "1.0.1");
}

TEST_F(LocalRequestTest, NotFoundIsSentTenMoreTimesThenReportedOnce) {
  auto& nginx = Serve();
  Answer a = Get(Url("missing.txt"), 10);
  EXPECT_EQ(a.calls, 1);
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("404"), std::string::npos) << a.text;
  auto requests = nginx.WaitForRequests(11);
  ASSERT_EQ(requests.size(), 11u);
  for (const auto& r : requests) EXPECT_EQ(r.status, 404);
}

TEST_F(LocalRequestTest, PostIsSentAsAPost) {
  root.write("version.txt", "1.0.1");
  auto& nginx = Serve();
  Answer a = Get(Url("version.txt"), 0, true);
  // A static file answers a POST with 405, which a GET would not get.
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("405"), std::string::npos) << a.text;
  auto requests = nginx.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
}

TEST_F(LocalRequestTest, NoServerIsAFailureWithCurlsText) {
  Serve();
  const std::string url = Url("x");
  server.reset();  // nothing listens on the port any more
  Answer a = Get(url, 1);
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("onnect"), std::string::npos) << a.text;
}

TEST_F(LocalRequestTest, AServerThatNeverAnswersEndsInAFailure) {
  // The kernel completes the connection, but nothing ever reads the request or answers it.
  uint16_t port = 0;
  const int fd = ListenOnLoopback(8, &port);
  ASSERT_GE(fd, 0);
  Kelmora::http::set_silence_timeout_seconds(1);
  Answer a = Get("http://127.0.0.1:" + std::to_string(port) + "/version.txt", 1);
  Kelmora::http::set_silence_timeout_seconds(Kelmora::http::kSilenceTimeoutSeconds);
  ::close(fd);
  EXPECT_EQ(a.calls, 1);
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("too slow"), std::string::npos) << a.text;
}

TEST_F(LocalRequestTest, ResendsToASilentServerStopAtTheWholeFetchsBound) {
  // A server that takes every connection and never answers; it counts the attempts.
  uint16_t port = 0;
  const int fd = ListenOnLoopback(16, &port);
  ASSERT_GE(fd, 0);
  std::atomic<int> accepted{0};
  std::atomic<bool> quit{false};
  std::thread acceptor([&] {
    std::vector<int> held;
    while (!quit) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        held.push_back(::accept(fd, nullptr, nullptr));
        ++accepted;
      }
    }
    for (int h : held) ::close(h);
  });
  const Kelmora::http::FetchBounds saved = Kelmora::http::fetch_bounds();
  Kelmora::http::set_fetch_bounds({1, 3});
  Answer a = Get("http://127.0.0.1:" + std::to_string(port) + "/version.txt", 10);
  Kelmora::http::set_fetch_bounds(saved);
  quit = true;
  acceptor.join();
  ::close(fd);
  EXPECT_EQ(a.calls, 1);
  EXPECT_TRUE(a.is_error);
  // One second of silence per attempt and three for the whole fetch: not the eleven attempts that
  // ten resends allow.
  EXPECT_GE(accepted.load(), 1);
  EXPECT_LE(accepted.load(), 5);
}

TEST_F(LocalRequestTest, TheLaunchsFetchesWaitThirtySecondsOfSilenceAndUnderTwoMinutesInAll) {
  const Kelmora::http::FetchBounds b = Kelmora::http::fetch_bounds();
  EXPECT_EQ(b.silence_seconds, 30);
  EXPECT_LT(b.total_seconds, 120);
  EXPECT_GT(b.total_seconds, 2 * b.silence_seconds);
}

TEST_F(LocalRequestTest, FramesGoOnWhileTheServerIsSlow) {
  root.write("big.bin", httptest::Pattern(128 * 1024, 1));
  testsupport::NginxOptions o;
  o.slow_rate = 64 * 1024;  // nginx sends one second's worth at once, the rest a second later
  Serve(o);
  auto answer = std::make_shared<Answer>();
  Kelmora::HTTPLocalRequest::Create(Url("slow/big.bin"), "", false, 0,
                                    [answer](bool is_error, const std::string& text) {
                                      answer->calls++;
                                      answer->text = text;
                                    });
  const int64_t before = world.time().frameCount;
  ASSERT_TRUE(StepUntil([&] { return answer->calls > 0; }, 20, 1.0 / 30, 5));
  EXPECT_GT(world.time().frameCount - before, 10);
  EXPECT_TRUE(answer->text == httptest::Pattern(128 * 1024, 1));
}

TEST_F(LocalRequestTest, HttpsWithTheConfiguredCaIsAccepted) {
  root.write("version.txt", "2.0.0");
  testsupport::NginxOptions plain_options;
  plain_options.root = root.str();
  testsupport::NginxServer plain(plain_options);
  testsupport::NginxOptions o;
  o.https = true;
  o.extra_locations = "location = /moved { return 302 /version.txt; } location = /plain { return 302 " +
                      plain.base_url() + "version.txt; }";
  auto& nginx = Serve(o);
  SetCaBundle(nginx.ca().cert);
  EXPECT_EQ(Get(Url("version.txt"), 0).text, "2.0.0");
  EXPECT_EQ(Get(Url("moved"), 0).text, "2.0.0");
  // A redirect never takes an https request to plain http.
  Answer downgraded = Get(Url("plain"), 0);
  EXPECT_TRUE(downgraded.is_error) << downgraded.text;
  EXPECT_TRUE(plain.Requests().empty());
  // The scheme counts in any letter case.
  std::string upper = Url("version.txt");
  upper.replace(0, 5, "HTTPS");
  Answer a = Get(upper, 0);
  EXPECT_FALSE(a.is_error) << a.text;
  EXPECT_EQ(a.text, "2.0.0");
}

TEST_F(LocalRequestTest, HttpsWithAnUnknownCaIsRefused) {
  root.write("version.txt", "2.0.0");
  testsupport::NginxOptions o;
  o.https = true;
  auto& nginx = Serve(o);
  testsupport::TempDir other;
  SetCaBundle(testsupport::TestCa::Make(other.str(), "other-ca").cert);
  Answer a = Get(Url("version.txt"), 2);
  EXPECT_TRUE(a.is_error);
  EXPECT_NE(a.text.find("certificate"), std::string::npos) << a.text;
  EXPECT_TRUE(nginx.Requests().empty());  // no request got through
}

class WWWRequestTest : public HttpTest {
 protected:
  void Fetch(Kelmora::WWWRequest& r) {
    auto* net = Kelmora::GameFacade::Instance()->GetNetManager();
    while (!r.Finished()) {
      bool done = false;
      net->HTTPProgress([](Kelmora::WWWRequest& req, bool& flag) -> engine::Task {
        co_await req.Fetch();
        flag = true;
      }(r, done));
      ASSERT_TRUE(StepUntil([&] { return done; }));
    }
  }
};

TEST_F(WWWRequestTest, ReadsLocalFilesByPathOrFileUrl) {
  data.write("dir with space/BundleCRC.txt", "a|b|1");
  for (const std::string& url : {data.file("dir with space/BundleCRC.txt"),
                                 "file://" + data.file("dir%20with%20space/BundleCRC.txt")}) {
    Kelmora::WWWRequest r(url);
    Fetch(r);
    EXPECT_EQ(r.WWWState, Kelmora::WWWRequest::State::OK) << url << ": " << r.Content();
    EXPECT_EQ(r.Content(), "a|b|1");
    EXPECT_EQ(r.TrailTime, 10);
  }
}

TEST_F(WWWRequestTest, AMissingFileIsTriedElevenTimesThenAnError) {
  Kelmora::WWWRequest r(data.file("absent.txt"));
  Fetch(r);
  EXPECT_EQ(r.WWWState, Kelmora::WWWRequest::State::ERROR);
  EXPECT_EQ(r.TrailTime, 0);
  EXPECT_FALSE(r.Content().empty());
}

}  // namespace
