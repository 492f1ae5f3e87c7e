// NetManager.SendHTTPRequest as the scripts use it, against nginx standing in for the game's
// HTTP service.
#include <chrono>
#include <thread>

#include "host/build_settings.h"
#include "host/lua_host_fixture.h"
#include "support/nginx_server.h"

namespace {

// Answers are appended in the order they arrive, so a test can see both their number and their
// text. Answer counts from 1, as Lua tables do.
constexpr const char* kFixture = R"lua(
H = { answers = {} }
function H.Send(path, query, resends)
  Kelmora.GameFacade.Instance.NetManager:SendHTTPRequest(path, query, false, resends, function(text)
    table.insert(H.answers, text)
  end)
end
function H.Count() return #H.answers end
function H.Answer(i) return H.answers[i] end
)lua";

class HttpScriptTest : public testsupport::LuaHostTest {
 protected:
  // The order matters: the port is known only once the server runs, and the settings must name it
  // before the base SetUp and the script that follow.
  void SetUp() override {
    saved_ = Kelmora::BuildSettings::Current();
    root.write("api/login", R"({"ok":true})");
    testsupport::NginxOptions o;
    o.root = root.str();
    server = std::make_unique<testsupport::NginxServer>(o);
    // The service is reached on the game server's host; the test's nginx listens on its own port.
    Kelmora::BuildSettings s = saved_;
    s.game_server_host = "127.0.0.1:" + std::to_string(server->port());
    Kelmora::BuildSettings::SetCurrent(s);
    LuaHostTest::SetUp();
    Load("http_fixture", kFixture);
  }
  // The settings are shared by the whole program, so the next test would otherwise inherit the
  // address of a server that is gone.
  void TearDown() override { Kelmora::BuildSettings::SetCurrent(saved_); }

  // Answers are awaited by stepping frames, with a short real sleep so that nginx gets time to
  // reply. False means that fewer than n came within 20 seconds.
  bool StepUntilAnswers(int64_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Call("H.Count").AsInt() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      world.Step(*clock, 1.0 / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  Kelmora::BuildSettings saved_;
  testsupport::TempDir root;
  std::unique_ptr<testsupport::NginxServer> server;
};

TEST_F(HttpScriptTest, TheScriptGetsTheBody) {
  Call("H.Send", {"api/login", "uid=7&sign=x", 2});
  ASSERT_TRUE(StepUntilAnswers(1));
  EXPECT_EQ(Call("H.Answer", {1}).AsString(), R"({"ok":true})");
  auto requests = server->WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  // The path and the query are joined with "?" and sent unchanged.
  EXPECT_EQ(requests[0].uri, "/api/login?uid=7&sign=x");
  EXPECT_TRUE(log->Contains("full_url http://127.0.0.1:" + std::to_string(server->port()) +
                            "/api/login?uid=7&sign=x"));
}

TEST_F(HttpScriptTest, TheLastFailureReachesTheScriptAsItsErrorText) {
  Call("H.Send", {"api/absent", "a=1", 2});
  ASSERT_TRUE(StepUntilAnswers(1));
  EXPECT_EQ(Call("H.Answer", {1}).AsString(),
            R"({ "Error": "The server answered with HTTP status 404 (NotFound).", "Code" :NotFound})");
  // Two resends make three requests. The first two failures are only logged, and the third becomes
  // the script's answer.
  EXPECT_EQ(server->WaitForRequests(3).size(), 3u);
  EXPECT_EQ(log->Count("WebException "), 2u);
  // Called once: the function reference is released with the last answer.
  for (int i = 0; i < 5; ++i) world.Step(*clock, 1.0 / 30);
  EXPECT_EQ(Call("H.Count").AsInt(), 1);
}

}  // namespace
