#include "net_fixture.h"

namespace Kelmora {
namespace {

using nettest::NetFixture;
using nettest::WaitFor;

devserver::Options Silent() {
  devserver::Options o;
  o.heartbeat_ms = 0;
  return o;
}

TEST_F(NetFixture, HeartbeatLimitIsStrictlyAboveEightSeconds) {
  StartServer(Silent());
  Enter();
  net_->ResetHeartBeat();
  EXPECT_TRUE(log_->Contains("#### Reset Heart Beat ####"));
  clock_.Advance(8000);
  net_->RunTick();
  EXPECT_FALSE(net_->PeekNeedDisconnect());
  clock_.Advance(1);
  net_->RunTick();
  EXPECT_TRUE(net_->PeekNeedDisconnect());
  EXPECT_TRUE(log_->Contains("==== INTO DISCONNECT1 ==="));
  Frame();
  EXPECT_FALSE(net_->SocketAlive());
  EXPECT_FALSE(net_->GameEntered());
  EXPECT_TRUE(log_->Contains("INTO NEED DISCONNECT ==========>"));
}

TEST_F(NetFixture, HeartbeatLimitCountsFromTheConnectionAtTheEarliest) {
  StartServer(Silent());
  clock_.Advance(60000);  // the last heartbeat stamp is long past
  Connect();
  // Cleared only now: a tick while connecting would restamp the heartbeat (reconnect rule).
  net_->set_BeforeConnecting(false);
  net_->RunTick();
  EXPECT_FALSE(net_->PeekNeedDisconnect());
  clock_.Advance(8001);
  net_->RunTick();
  EXPECT_TRUE(net_->PeekNeedDisconnect());
}

TEST_F(NetFixture, BeforeConnectingADroppedConnectionStaysDropped) {
  auto& server = StartServer(Silent());
  Connect();
  server.DropConnections();
  ASSERT_TRUE(FramesUntil([&] { return !net_->SocketAlive(); }));
  clock_.Advance(20000);
  ASSERT_TRUE(Ticks(2));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT"), 0u);
  EXPECT_FALSE(net_->PeekNeedDisconnect());
}

TEST_F(NetFixture, DropWhileEnteredAsksOnceThenReportsOneFailure) {
  auto& server = StartServer(Silent());
  Enter();
  server.DropConnections();
  ASSERT_TRUE(FramesUntil([&] { return recorder_->Count("ACCOUNT_RECONNECT") == 1; }));
  EXPECT_TRUE(net_->IsReconnecting());
  EXPECT_FALSE(net_->GameEntered());
  ASSERT_TRUE(Ticks(2));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT"), 1u);
  clock_.Advance(3000);
  net_->RunTick();
  EXPECT_FALSE(net_->supervisor().ReconnectFailed());
  clock_.Advance(1);
  net_->RunTick();
  Frame();
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT_FAILED"), 1u);
  ASSERT_TRUE(Ticks(2));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT_FAILED"), 1u);
  EXPECT_EQ(recorder_->Count("ACCOUNT_RECONNECT"), 1u);
  // Retrying while still down asks again on the next tick and frame.
  net_->RetryReconnect();
  ASSERT_TRUE(FramesUntil([&] { return recorder_->Count("ACCOUNT_RECONNECT") == 2; }));
}

TEST_F(NetFixture, BackToBeginningEmptiesTheRecords) {
  auto& server = StartServer(Silent());
  net_->SendRequest(3, 3000, "kept?");  // down: stored
  ASSERT_EQ(net_->connection().RequestRecords().size(), 1u);
  net_->BackToBeginning();
  EXPECT_TRUE(net_->connection().RequestRecords().empty());
  EXPECT_TRUE(net_->BeforeConnecting());
  Connect();
  net_->FinishReconnect();
  EXPECT_TRUE(net_->GameEntered());
  net_->SendRequest(3, 3001, "after");
  ASSERT_TRUE(FramesUntil([&] { return Received().size() == 1; }));
  ASSERT_TRUE(Ticks(2));
  EXPECT_EQ(server.requests_received(), 1);
}

TEST_F(NetFixture, BackgroundLimitAndNoHeartbeatRuleInTheBackground) {
  auto& server = StartServer(Silent());
  Enter();
  ASSERT_TRUE(Ticks(1));  // the "CONNECT" event is dispatched
  ASSERT_EQ(net_->connection().GetResponsesCount(), 0);
  world_.SendFocus(false);
  EXPECT_TRUE(net_->IsInBackGround());
  EXPECT_TRUE(log_->Contains("<color=red>############进入后台###############</color>"));
  clock_.Advance(15000);
  net_->RunTick();
  EXPECT_FALSE(net_->PeekNeedDisconnect());  // 15000 is not above the limit; heartbeats are not checked
  clock_.Advance(1);
  net_->RunTick();
  EXPECT_TRUE(net_->PeekNeedDisconnect());
  EXPECT_TRUE(log_->Contains("==== INTO DISCONNECT0 ==="));
  EXPECT_FALSE(log_->Contains("==== INTO DISCONNECT1 ==="));
  // A message that arrives in the background waits in the connection until the focus returns.
  ASSERT_TRUE(net_->NeedDisconnect());
  net_->set_GameEntered(true);
  server.Push(9, 9, "while away");
  ASSERT_TRUE(nettest::WaitFor([&] { return net_->connection().GetResponsesCount() == 1; }));
  net_->RunTick();
  Frame();
  EXPECT_EQ(Received().size(), 0u);
  world_.SendFocus(true);
  net_->ResetHeartBeat();
  net_->RunTick();
  Frame();
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(NetFixture, LosingThePhysicalNetwork) {
  StartServer(Silent());
  Enter();
  reachable_.store(false);
  for (int i = 0; i < Reachability::kSampleFrames; ++i) Frame();
  auto* reach = facade_->GetComponent<Reachability>();
  ASSERT_NE(reach, nullptr);
  EXPECT_TRUE(reach->CheckNetworkDisconnected());
  ASSERT_FALSE(world_.overlay().empty());
  EXPECT_NE(world_.overlay().back().text.find("物理网络断开"), std::string::npos);
  net_->RunTick();
  EXPECT_TRUE(log_->Contains("==== INTO DISCONNECT2 ==="));
  Frame();
  EXPECT_FALSE(net_->SocketAlive());
  // While it is lost, connecting does nothing and requests are stored.
  bool called = false;
  net_->ConnectSocket("127.0.0.1", server_->port(),
                      std::make_shared<nettest::FnCallable>([&] { called = true; }));
  net_->SendRequest(3, 3002, "later");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(called);
  EXPECT_FALSE(net_->SocketAlive());
  EXPECT_EQ(net_->connection().RequestRecords().back().Data, "later");
  reachable_.store(true);
  for (int i = 0; i < Reachability::kSampleFrames; ++i) Frame();
  EXPECT_FALSE(reach->CheckNetworkDisconnected());
  EXPECT_TRUE(world_.overlay().empty());
}

// 10,000 messages pushed at once take 334 ticks (over 33 s) to reach the scripts at 30 a tick;
// heartbeats keep arriving meanwhile, queued behind the backlog. The connection is healthy, so
// it must not be dropped, and every message arrives once, in order.
TEST_F(NetFixture, ABacklogBehindHeartbeatsDoesNotDropAHealthyConnection) {
  devserver::Options o = Silent();
  o.push_on_connect = 10000;
  auto& server = StartServer(o);
  Enter();
  for (int tick = 1; Received().size() < 10000u && tick < 1000; ++tick) {
    clock_.Advance(NetManager::kTickMillis);
    if (tick % 20 == 0) {  // a heartbeat every 2 s, read before the tick that follows
      server.Push(0, 10, "");
      ASSERT_TRUE(WaitFor([&] { return net_->connection().last_heartbeat_read() == clock_.NowMillis(); }))
          << "heartbeat not read at tick " << tick;
    }
    net_->RunTick();
    Frame();
    ASSERT_TRUE(net_->SocketAlive()) << "dropped at tick " << tick;
  }
  EXPECT_FALSE(log_->Contains("==== INTO DISCONNECT1 ==="));
  const auto received = Received();
  ASSERT_EQ(received.size(), 10000u);
  for (size_t i = 0; i < received.size(); ++i)
    ASSERT_EQ(received[i].args[2].AsString(), "{\"n\":" + std::to_string(i) + "}") << i;
}

}  // namespace
}  // namespace Kelmora
