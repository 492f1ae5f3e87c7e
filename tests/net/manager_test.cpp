/*
 * Drives a NetManager against the loopback server of NetFixture and checks what the scripts would
 * see. Requests leave through SendRequest, replies come back on other threads, and events reach
 * the recorder only when a test steps a frame, so the checks follow Frame or FramesUntil. A login
 * message goes out on a bare connection, while other requests are stored until FinishConnect marks
 * the game as entered. The remaining tests cover the log lines, the fake gateway, heartbeats,
 * faulty delivery and the members registered for scripts.
 */
#include "host/build_settings.h"
#include "net_fixture.h"

namespace Kelmora {
namespace {

using nettest::Event;
using nettest::NetFixture;

// The recorder strips the event name and the argument after it, which leaves message, module, body
// and code at indices 0 to 3. With fewer than three values at() throws instead of reading past the
// end.
std::string Body(const Event& e) { return e.args.at(2).AsString(); }

TEST_F(NetFixture, LoginEnterAndRequestsAnsweredInOrder) {
  devserver::Options o;
  // The scripted line makes the server answer module 7, message 2001 with code 3, putting the
  // request's body in place of {body}: a request of 2 comes back as {"denied":2}. The other
  // requests are echoed with code 0.
  o.replies = devserver::ReplyScript::Parse("7 2001 3 {\"denied\":{body}}\n", "test");
  StartServer(std::move(o));
  Connect();
  net_->set_BeforeConnecting(false);
  net_->ResetHeartBeat();
  net_->SendRequest(1, 1001, "{\"token\":\"T\"}");
  // The login has to be answered before FinishConnect, as in a real session; the requests after it
  // then go out at once instead of being stored.
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 1; }));
  net_->FinishConnect();
  net_->SendRequest(7, 2000, "{\"n\":1}");
  net_->SendRequest(7, 2001, "2");
  net_->SendRequest(8, 2002, "é");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 4; }));
  struct Want {
    int msg, module;
    const char* body;
    int code;
  } want[] = {{1001, 1, "{\"token\":\"T\"}", 0},
              {2000, 7, "{\"n\":1}", 0},
              {2001, 7, "{\"denied\":2}", 3},
              {2002, 8, "é", 0}};
  auto got = Received();
  // The wait above ended on exactly four events, as many as want has rows, so got[i] stays in
  // range.
  for (size_t i = 0; i < std::size(want); ++i) {
    ASSERT_EQ(got[i].args.size(), 4u);
    EXPECT_EQ(got[i].args[0].AsInt(), want[i].msg);
    EXPECT_EQ(got[i].args[1].AsInt(), want[i].module);
    EXPECT_EQ(Body(got[i]), want[i].body);
    EXPECT_EQ(got[i].args[3].AsInt(), want[i].code);
  }
  // An answered request leaves the records, so nothing would be sent again after a reconnect.
  EXPECT_TRUE(net_->connection().RequestRecords().empty());
  EXPECT_EQ(net_->ReceivedSN(), net_->connection().ReceiveMessgeSn());
}

// Storing a request and sending it are separate steps: entering the game does not flush what was
// stored before, only ReSendRequest does.
TEST_F(NetFixture, StoringBeforeTheGameIsEntered) {
  auto& server = StartServer();
  Connect();
  net_->set_BeforeConnecting(false);
  net_->ResetHeartBeat();
  net_->SendRequest(2, 3000, "stored");  // not a login message, not entered: stored
  net_->SendRequest(1, 1001, "login");   // a login message goes out at once
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 1; }));
  EXPECT_EQ(Received()[0].args[0].AsInt(), 1001);
  // The one record is 3000; the answered login has left none behind.
  ASSERT_EQ(net_->connection().RequestRecords().size(), 1u);
  net_->FinishConnect();
  net_->SendRequest(2, 3001, "now");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 2; }));
  EXPECT_EQ(Body(Received()[1]), "now");
  // The login and 3001 are the two requests the server saw, which proves that 3000 had not left
  // yet although 3001 was made after it.
  EXPECT_EQ(server.requests_received(), 2);
  net_->ReSendRequest();
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 3; }));
  EXPECT_EQ(Body(Received()[2]), "stored");
  // The record goes once the resent request has been answered.
  EXPECT_TRUE(net_->connection().RequestRecords().empty());
}

// No server is started here, so the connection is down throughout. A login made in that state is
// not stored for a later resend; the track line is its only trace.
TEST_F(NetFixture, LoginWhileDisconnectedIsLostButLogged) {
  const int before = net_->connection().RequestRecords().size();
  net_->SendRequest(1, 1004, "again");
  EXPECT_EQ(static_cast<int>(net_->connection().RequestRecords().size()), before);
  std::vector<std::string> lines;
  // Each frame forwards at most one line, so three frames would also reveal an unwanted second or
  // third one.
  for (int i = 0; i < 3; ++i) Frame();
  for (const auto& e : recorder_->Of("NET_LOG_TRACK")) lines.push_back(e.args[0].AsString());
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix only. The text stops just before the serial, so the
  // test does not depend on its value.
  EXPECT_EQ(lines[0].rfind("[===]断网储存消息: 模块信息1 消息名称 1004 消息序列 ", 0), 0u) << lines[0];
}

TEST_F(NetFixture, LoginBodiesNeverReachTheLogs) {
  StartServer();
  Connect();
  net_->set_BeforeConnecting(false);
  net_->ResetHeartBeat();
  net_->SendRequest(1, 1001, "{\"token\":\"SECRET-LOGIN-TOKEN\"}");
  net_->SendRequest(1, 1004, "{\"token\":\"SECRET-LOGIN-TOKEN\"}");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 2; }));
  // Forwarding runs at one line a frame, so the extra frames let queued lines reach the recorder
  // before they are searched.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Body(Received()[0]), "{\"token\":\"SECRET-LOGIN-TOKEN\"}");  // the scripts still get it
  EXPECT_EQ(log_->Count("SECRET-LOGIN-TOKEN"), 0u);
  // The placeholder gives the size of the whole body, 30 bytes with braces and quotes, not that of
  // the token.
  EXPECT_TRUE(log_->Contains("[login body hidden, 30 bytes]"));
  // The track lines travel to the scripts apart from the engine log, so they need a search of
  // their own.
  for (const auto& e : recorder_->Of("NET_LOG_TRACK"))
    EXPECT_EQ(e.args[0].AsString().find("SECRET"), std::string::npos) << e.args[0].AsString();
}

TEST_F(NetFixture, NetLogForwardsOneLinePerFrame) {
  for (int i = 1; i <= 5; ++i) net_->EnqueueNetLog("line " + std::to_string(i));
  for (int frame = 1; frame <= 5; ++frame) {
    Frame();
    auto lines = recorder_->Of("NET_LOG_TRACK");
    ASSERT_EQ(lines.size(), static_cast<size_t>(frame));
    EXPECT_EQ(lines.back().args[0].AsString(), "line " + std::to_string(frame));
  }
  // With the queue empty, a sixth frame sends nothing and does not repeat the last line.
  Frame();
  EXPECT_EQ(recorder_->Count("NET_LOG_TRACK"), 5u);
}

// Calls ReceiveResponse directly, without a server, and compares three outputs for each body: the
// engine log, the track line and the event for the scripts. Only the first two are shortened.
TEST_F(NetFixture, TrafficLinesShowTheStartOfLongBodiesAndTheScriptsGetThemWhole) {
  const size_t most = NetManager::kLoggedBodyBytes;
  const std::string long_ascii(3 * most, 'a');
  // A two-byte character straddling the cut goes out whole or not at all.
  const std::string straddling = std::string(most - 1, 'b') + "\xC3\xA9" + std::string(100, 'c');
  // For the straddling body the two-byte character covers bytes most - 1 and most, so a cut at the
  // limit would split it. The shown text therefore ends after most - 1 bytes, while the count
  // still gives the full size, most + 101.
  struct Case {
    const char* what;
    std::string body;
    std::string shown;
  } cases[] = {
      {"short", "{\"hp\":3}", "{\"hp\":3}"},
      {"exactly the limit", std::string(most, 'x'), std::string(most, 'x')},
      {"long", long_ascii, std::string(most, 'a') + "...[" + std::to_string(3 * most) + " bytes]"},
      {"cut inside a character", straddling,
       std::string(most - 1, 'b') + "...[" + std::to_string(straddling.size()) + " bytes]"},
  };
  // Rises with each case, so no message looks like a repeat of the one before.
  int serial = 1;
  for (const auto& c : cases) {
    log_->Clear();
    recorder_->Clear();
    net_->ReceiveResponse(serial, 1, 2000, serial, 0, c.body);
    ++serial;
    Frame();
    const std::string line = "消息体 " + c.shown;
    // The serial was already incremented, hence the minus one.
    const std::string logged = "<color=cyan>===>收到消息: 模块信息1 消息名称 2000 消息序列 " +
                               std::to_string(serial - 1) + " 错误信息 0 " + line + "</color>";
    EXPECT_TRUE(log_->Contains(logged)) << c.what;
    auto net_log = recorder_->Of("NET_LOG_TRACK");
    ASSERT_EQ(net_log.size(), 1u) << c.what;
    // Unlike the engine log line, the track line ends with the body text and has no closing color
    // tag.
    EXPECT_TRUE(net_log[0].args[0].AsString().ends_with(line)) << c.what;
    ASSERT_EQ(Received().size(), 1u) << c.what;
    EXPECT_EQ(Body(Received()[0]), c.body) << c.what;
  }
}

TEST_F(NetFixture, TheNetLogKeepsOnlyItsNewestLines) {
  const size_t extra = 250;
  for (size_t i = 0; i < NetManager::kMaxNetLogLines + extra; ++i)
    net_->EnqueueNetLog("line " + std::to_string(i));
  // Checked before the frame, because stepping it takes a line out of the queue.
  EXPECT_EQ(net_->net_log_size(), NetManager::kMaxNetLogLines);
  Frame();
  auto lines = recorder_->Of("NET_LOG_TRACK");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].args[0].AsString(), "line " + std::to_string(extra));
}

// FakeSend needs no connection. It queues its values, and the next frame raises them under the
// gateway event with code 0; FakeReceive adds no such event.
TEST_F(NetFixture, FakeSendArrivesNextFrame) {
  net_->FakeSend(7, 3, "x");
  net_->FakeReceive(1, 2, "ignored");
  EXPECT_EQ(recorder_->Count("SERVER_GATEWAY_RECEIVED"), 0u);
  Frame();
  auto got = recorder_->Of("SERVER_GATEWAY_RECEIVED");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args[0].AsInt(), 7);
  EXPECT_EQ(got[0].args[1].AsInt(), 3);
  EXPECT_EQ(got[0].args[2].AsString(), "x");
  EXPECT_EQ(got[0].args[3].AsInt(), 0);
}

// Messages, unlike track lines, are not limited to one a frame.
TEST_F(NetFixture, TwoMessagesBetweenFramesArriveTogetherInOrder) {
  net_->ReceiveResponse(5, 1, 10, 5, 0, "a");
  net_->ReceiveResponse(6, 1, 11, 6, 0, "b");
  Frame();
  auto got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Body(got[0]), "a");
  EXPECT_EQ(Body(got[1]), "b");
}

TEST_F(NetFixture, HeartbeatsRefreshTheStamp) {
  devserver::Options o;
  // These are real milliseconds of the server, while the heartbeat stamp follows the test's clock,
  // which moves only on Advance.
  o.heartbeat_ms = 20;
  StartServer(std::move(o));
  Enter();
  clock_.Advance(5000);
  // Taken after the clock moved, so the stamp set by Enter is 5000 older and cannot satisfy the
  // wait; only a heartbeat handled later can.
  const int64_t now = NetClock::Now();
  // The tick stamps, then logs: wait for both.
  EXPECT_TRUE(nettest::WaitFor([&] {
    return net_->supervisor().LastHeartBeat() == now &&
           log_->Contains("<color=green>心跳消息: HEART BEAT ...</color>");
  }));
  EXPECT_EQ(Received().size(), 0u);  // heartbeats are not messages
}

// Compressed, split, duplicated and delayed replies all reach the scripts once and intact.
TEST_F(NetFixture, ServerFaultsStillDeliverEachReplyOnce) {
  devserver::Options o;
  // The 2000-byte body is above this limit and the five-byte one below it, so the test sees both a
  // compressed and a plain reply.
  o.compress_above = 16;
  o.split_writes = true;
  o.duplicate_replies = true;
  o.delay_ms = 5;
  auto& server = StartServer(std::move(o));
  Enter();
  const std::string big(2000, 'z');
  net_->SendRequest(4, 4000, big);
  net_->SendRequest(4, 4001, "short");
  // Uses >= because a duplicate let through could make the count jump past two within a frame; the
  // exact number is asserted further down.
  ASSERT_TRUE(FramesUntil([&] { return Received().size() >= 2 && server.requests_received() == 2; }));
  // Ticks take messages from the connection and frames hand them to the scripts, so both must run
  // on for a late duplicate to show up.
  ASSERT_TRUE(Ticks(3));
  for (int i = 0; i < 3; ++i) Frame();
  auto got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Body(got[0]), big);
  EXPECT_EQ(Body(got[1]), "short");
  EXPECT_TRUE(log_->Contains("####丢弃重复消息: "));
}

// Without any connect or login, the five states are registered and NOTLOGIN is the current one.
TEST_F(NetFixture, StateRegistryIsFilledAndInert) {
  EXPECT_EQ(net_->fsm().size(), 5u);
  ASSERT_NE(net_->fsm().current(), nullptr);
  EXPECT_EQ(net_->fsm().current()->tag(), NOTLOGIN);
}

// Scripts find these members by name at run time. A renamed or dropped registration would still
// compile, so this list is what catches it.
TEST_F(NetFixture, ScriptFacingMembersAreRegistered) {
  const engine::TypeInfo& t = NetManager::StaticType();
  for (const char* m :
       {"ConnectSocket", "SendRequest", "ReSendRequest", "DisconnectSocket", "SocketAlive", "EnqueueNetLog",
        "ReceiveResponse", "ProcessRawResponse", "SocketEventProcess", "FakeSend", "FakeReceive",
        "RetryReconnect", "FinishReconnect", "FinishConnect", "BackToBeginning", "ResetHeartBeat"})
    EXPECT_TRUE(t.HasMethod(m)) << m;
  for (const char* f : {"State", "IP", "ReceivedSN", "BeforeConnecting", "GameEntered", "PeekNeedDisconnect",
                        "IsInBackGround"})
    EXPECT_NE(t.FindField(f), nullptr) << f;
  // Before any ConnectSocket the address is the one from the build settings.
  EXPECT_EQ(net_->IP(), BuildSettings::Current().game_server_host);
}

}  // namespace
}  // namespace Kelmora
