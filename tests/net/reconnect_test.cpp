#include "net/serial.h"
#include "net_fixture.h"

namespace Kelmora {
namespace {

using nettest::Event;
using nettest::NetFixture;

// The server drops the connection while requests are outstanding; the scripts reconnect, log
// in again and finish the reconnect; every outstanding request is resent with its serial and
// each answer reaches the scripts exactly once.
TEST_F(NetFixture, ReconnectResendsOutstandingRequestsOnce) {
  devserver::Options o;
  o.heartbeat_ms = 0;
  o.close_after = 3;  // the first connection goes when its third request (unanswered) arrives
  auto& server = StartServer(std::move(o));

  // The scripts: reconnect when asked, log in again, finish once the login is answered.
  recorder_->OnEvent([&](const Event& e) {
    if (e.type == "ACCOUNT_RECONNECT") {
      net_->ConnectSocket("127.0.0.1", server.port(), std::make_shared<nettest::FnCallable>([&] {
                            net_->SendRequest(1, 1004, "{\"token\":\"again\"}");
                          }));
    } else if (e.type == "CLIENT_NET_RECEIVED" && e.args[0].AsInt() == 1004) {
      net_->FinishReconnect();
    }
  });

  Connect();
  net_->set_BeforeConnecting(false);  // only once up: a tick while connecting would ask to reconnect
  net_->ResetHeartBeat();
  net_->SendRequest(1, 1001, "{\"token\":\"first\"}");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 1; }));
  net_->FinishConnect();
  net_->SendRequest(5, 5001, "answered before the drop");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 2; }));
  net_->SendRequest(5, 5002, "lost with the connection");
  ASSERT_TRUE(FramesUntil([&] { return !net_->SocketAlive(); }));
  net_->SendRequest(5, 5003, "made while down");
  net_->SendRequest(5, 5004, "also made while down");
  const auto outstanding = net_->connection().RequestRecords();
  ASSERT_EQ(outstanding.size(), 3u);

  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 6; }));  // 1004 and the three resent
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT"), 1u);
  EXPECT_FALSE(net_->IsReconnecting());
  EXPECT_TRUE(net_->GameEntered());
  ASSERT_TRUE(Ticks(3));
  for (int i = 0; i < 5; ++i) Frame();

  std::map<int, int> answers;
  for (const auto& e : Received()) ++answers[static_cast<int>(e.args[0].AsInt())];
  for (int msg : {1001, 1004, 5001, 5002, 5003, 5004}) EXPECT_EQ(answers[msg], 1) << msg;
  EXPECT_EQ(answers.size(), 6u);
  // Each resent request went out again under its own serial.
  EXPECT_EQ(server.RequestsWithSerial(Serial::Wire(outstanding[0].MsgIndex)),
            2);  // before the drop, and again
  EXPECT_EQ(server.RequestsWithSerial(Serial::Wire(outstanding[1].MsgIndex)), 1);
  EXPECT_EQ(server.RequestsWithSerial(Serial::Wire(outstanding[2].MsgIndex)), 1);
  EXPECT_TRUE(net_->connection().RequestRecords().empty());
  EXPECT_TRUE(log_->Contains("####补发消息条数: 3"));
}

}  // namespace
}  // namespace Kelmora
