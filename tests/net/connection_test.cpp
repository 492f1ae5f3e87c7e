/*
 * Checks the client connection's serial numbers, duplicate filter, event queue, connect and
 * disconnect paths and back-pressure, along with its receive queue, tick timer and worker pair.
 * Some tests push responses straight into the queue, while others run a development server on
 * loopback and let the worker threads read from a real socket. Events and messages surface only
 * when DispatchResponse is called, so the tests dispatch by hand or inside a polling wait. Worker
 * threads and the test thread both use the recording host, which is why its state is locked or
 * atomic.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "frames.h"
#include "net/serial.h"
#include "net/socket_thread.h"
#include "net/tick_timer.h"
#include "net_fixture.h"

namespace Kelmora {
namespace {

using nettest::Bytes;
using nettest::WaitFor;

// Stands in for the network manager: forwards disconnects to the connection, records the rest.
class FakeHost : public ConnectionHost {
 public:
  // A null connection is allowed: disconnects are then only recorded, and ProcessRawResponse
  // returns false.
  explicit FakeHost(SocketConnection* conn) : conn_(conn) {}
  void DisconnectSocket(bool dispatch, bool clear, int code) override {
    {
      // The inner scope drops the lock before the connection is called, so a call coming back into
      // this host on the same thread cannot deadlock on mutex_.
      std::lock_guard lock(mutex_);
      disconnects_.push_back(code);
    }
    if (conn_) conn_->Disconnect(dispatch, clear, code);
  }
  bool ProcessRawResponse(SocketStream& s) override {
    chunks_.fetch_add(1);
    return conn_ ? conn_->OnResponse(s) : false;
  }
  bool PeekNeedDisconnect() const override {
    peeks_.fetch_add(1);
    return need_disconnect_.load();
  }
  void ReceiveResponse(int SN, int ModuleID, int MSGID, int, int ErrCode,
                       const std::string& JsonData) override {
    // The parameters arrive as serial, module, message, but the record is filled as message,
    // module, serial; swapping them would still compile, since all three are ints.
    std::lock_guard lock(mutex_);
    delivered_.push_back({MSGID, ModuleID, SN, ErrCode, JsonData});
  }
  void EnqueueNetLog(const std::string& line) override {
    std::lock_guard lock(mutex_);
    net_log_.push_back(line);
  }
  // Returns a copy taken under the lock, so a test can compare it while workers go on appending.
  std::vector<int> disconnects() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
  }
  std::vector<Instruction> delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }
  // Lets a polling loop check progress without copying every stored message.
  size_t delivered_count() const {
    std::lock_guard lock(mutex_);
    return delivered_.size();
  }
  std::atomic<int> chunks_{0};
  std::atomic<bool> need_disconnect_{false};
  // Mutable because PeekNeedDisconnect is const yet has to count its calls; tests use the count to
  // see that the worker's loop is turning.
  mutable std::atomic<int> peeks_{0};

 private:
  SocketConnection* conn_;
  mutable std::mutex mutex_;
  std::vector<int> disconnects_;
  std::vector<Instruction> delivered_;
  std::vector<std::string> net_log_;
};

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    // Member initializers have run by now, so host_ already holds the address of conn_ and the two
    // can be linked both ways.
    conn_.SetHost(&host_);
    conn_.set_socketEventHandler([this](const SocketEventPtr& ev) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(ev->_type, ev->errorCodeId);
    });
  }
  // Members are destroyed in reverse order, so events_, mutex_ and host_ go before conn_. Shutting
  // down in the destructor body makes the connection finish while everything it calls back into
  // still exists.
  ~ConnectionTest() override { conn_.Shutdown(); }

  std::vector<std::pair<std::string, int>> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Dispatches until `n` events have been seen.
  bool DispatchUntilEvents(size_t n) {
    // The count runs from the start of the test, not from this call, so a second wait passes 2
    // rather than 1. Reaching more than n also ends the wait, because one pass can deliver several
    // events.
    return WaitFor([&] {
      conn_.DispatchResponse();
      return Events().size() >= n;
    });
  }
  // Feeds one response through the queue and the dispatch filter without a socket; the serial is
  // the request it claims to answer.
  void Deliver(int serial, int sub) {
    Response r;
    r.MainId = 1;
    r.SubId = sub;
    r.MsgIndex = serial;
    conn_.responses().Push(r);
    conn_.DispatchResponse();
  }
  static int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays zero from the initializer, so bind lets the system choose a free one, which
    // getsockname then reads back. The socket never listens and is closed again, so a connect to
    // that port is refused.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }

  engine::ScopedLogCapture log_;
  SocketConnection conn_;
  FakeHost host_{&conn_};
  std::mutex mutex_;
  std::vector<std::pair<std::string, int>> events_;
};

TEST_F(ConnectionTest, FirstSerialIsTwoAndStoringConsumesOne) {
  // With no connection the message still takes a serial and is recorded, which is what lets
  // ReSendMsg find it later.
  EXPECT_EQ(conn_.SendMsg(1, 2000, "a", false, -1), 2);
  EXPECT_TRUE(log_->Contains("Not Actually Connected!"));
  EXPECT_EQ(conn_.StoreMsg(1, 2001, "b", false, -1), 3);
  EXPECT_EQ(conn_.StoreMsg(1, 1001, "login", false, -1), 4);  // consumed, but a login is never recorded
  EXPECT_EQ(conn_.SendMsg(1, 2002, "c", false, -1), 5);
  auto records = conn_.RequestRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].MsgIndex, 2);
  EXPECT_EQ(records[1].MsgIndex, 3);
  EXPECT_EQ(records[2].MsgIndex, 5);
  conn_.ReSendMsg();
  auto again = conn_.RequestRecords();
  ASSERT_EQ(again.size(), 3u);  // resending keeps serials and adds nothing
  EXPECT_EQ(again[2].MsgIndex, 5);
  EXPECT_TRUE(log_->Contains("####补发消息条数: 3"));
  EXPECT_TRUE(log_->Contains("####补发消息: 模块信息1 消息名称 2002 流水号 5"));
}

TEST_F(ConnectionTest, DuplicateFilterWithHighestTen) {
  // Stores messages until serial 7 is handed out, leaving 2 to 7 on record so that the cases below
  // have an older serial that is still awaited.
  while (conn_.StoreMsg(1, 2000, "", false, -1) < 7) {
  }
  conn_.set_ReceiveMessgeSn(10);
  struct Case {
    const char* name;
    int serial, sub;
    bool delivered;
    int highest_after;
  } cases[] = {
      {"newer", 11, 2000, true, 11},
      {"older but recorded", 7, 2000, true, 11},
      {"older, no longer recorded", 7, 2000, false, 11},
      {"answers no request", 0, 2000, true, 11},
      {"login answering none", 0, 1001, false, 11},
      {"older login", 7, 1004, false, 11},
  };
  // The cases share state and depend on their order: 11 raises the highest serial from 10, the
  // first answer to 7 uses up its record, and the same answer again is then dropped as a
  // duplicate.
  for (const auto& c : cases) {
    size_t before = host_.delivered().size();
    Deliver(c.serial, c.sub);
    EXPECT_EQ(host_.delivered().size() - before, c.delivered ? 1u : 0u) << c.name;
    EXPECT_EQ(conn_.ReceiveMessgeSn(), c.highest_after) << c.name;
  }
  EXPECT_TRUE(log_->Contains("####丢弃重复消息: 7 1 2000"));
  EXPECT_TRUE(log_->Contains("####丢弃重复登陆类消息: 0 1 1001"));
  for (const auto& r : conn_.RequestRecords()) EXPECT_NE(r.MsgIndex, 7);
}

TEST_F(ConnectionTest, FilterAcrossTheSixteenBitWrap) {
  // The server echoes only 16 bits: serial 65537 comes back as 1.
  conn_.set_ReceiveMessgeSn(65535);
  // The echoed 1 is numerically below 65535, but as a 16-bit distance it is 2 ahead, so it counts
  // as newer and the highest serial becomes the full 65537.
  Deliver(Serial::Wire(65537), 2000);
  ASSERT_EQ(host_.delivered().size(), 1u);
  EXPECT_EQ(conn_.ReceiveMessgeSn(), 65537);
  Deliver(Serial::Wire(65535), 2000);  // older, unrecorded: a duplicate
  EXPECT_EQ(host_.delivered().size(), 1u);
  // 98304 - 65537 = 32767, the largest lead a signed 16-bit difference can express; one more would
  // wrap to a negative distance.
  Deliver(Serial::Wire(32768 + 65536), 2000);  // echoed as -32768, 32767 ahead: newer
  EXPECT_EQ(host_.delivered().size(), 2u);
  EXPECT_EQ(conn_.ReceiveMessgeSn(), 32768 + 65536);
}

TEST_F(ConnectionTest, DispatchHandlesThirtyItemsPerPass) {
  for (int i = 0; i < 45; ++i) conn_.responses().Push(std::make_shared<SocketEvent>(SocketEvent::HEARTBEAT));
  conn_.DispatchResponse();
  // One pass takes 30 of the 45 events and leaves 15, which the second pass finishes.
  EXPECT_EQ(Events().size(), 30u);
  EXPECT_EQ(conn_.GetResponsesCount(), 15);
  conn_.DispatchResponse();
  EXPECT_EQ(Events().size(), 45u);
}

TEST_F(ConnectionTest, DisconnectQueuesOneEventEvenWithoutWorkers) {
  conn_.Disconnect(true, true, -77);
  // This call asks for no event, so only the first call's -77 may show up after dispatching.
  conn_.Disconnect(false, true, -78);
  conn_.DispatchResponse();
  EXPECT_EQ(Events(), (std::vector<std::pair<std::string, int>>{{"DISCONNECT", -77}}));
  EXPECT_TRUE(log_->Contains("===> 关闭线程 <==="));
}

TEST_F(ConnectionTest, ThirdFailedConnectIsAReconnectFailure) {
  const int port = ClosedPort();
  for (size_t i = 1; i <= 4; ++i) {
    conn_.Connect("127.0.0.1", port);
    // Waits for the result of attempt i before starting the next, so the failures are counted one
    // by one.
    ASSERT_TRUE(DispatchUntilEvents(i));
  }
  // The third failure in a row is reported under the other name and the fourth under the plain one
  // again, so the count starts over after three.
  EXPECT_EQ(Events(), (std::vector<std::pair<std::string, int>>{{"CONNECT_FAIL", ECONNREFUSED},
                                                                {"CONNECT_FAIL", ECONNREFUSED},
                                                                {"RE_CONECT_FAIL", ECONNREFUSED},
                                                                {"CONNECT_FAIL", ECONNREFUSED}}));
  EXPECT_TRUE(SocketEvent("RE_CONECT_FAIL").IsDisconnect());
  EXPECT_FALSE(SocketEvent("HEARTBEAT").IsDisconnect());
  // A success in between restarts the count.
  devserver::DevServer server({});
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(5));
  EXPECT_EQ(Events()[4].first, "CONNECT");
  // Closing without dispatch adds no event, which keeps the next failure at index 5.
  conn_.Disconnect(false, true, 0);
  conn_.Connect("127.0.0.1", port);
  ASSERT_TRUE(DispatchUntilEvents(6));
  EXPECT_EQ(Events()[5].first, "CONNECT_FAIL");
}

TEST_F(ConnectionTest, ConnectingWhileConnectedClosesQuietlyFirst) {
  devserver::DevServer server({});
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  // No Disconnect comes first: the old connection has to be closed by Connect itself, and without
  // a DISCONNECT between the two CONNECT events.
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(2));
  EXPECT_EQ(Events(), (std::vector<std::pair<std::string, int>>{{"CONNECT", 0}, {"CONNECT", 0}}));
  // The client is up once the handshake is done, which can be before the server has accepted.
  ASSERT_TRUE(WaitFor([&] { return server.connections_accepted() >= 2; }));
  EXPECT_EQ(server.connections_accepted(), 2);
  EXPECT_TRUE(log_->Contains("### 清空网络缓存 ###"));
}

TEST_F(ConnectionTest, PeerCloseIsAWorkerErrorWithoutEvent) {
  devserver::DevServer server({});
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  // The client can be connected before the server has accepted; dropping connections earlier would
  // find none to drop.
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1; }));
  server.DropConnections();
  ASSERT_TRUE(WaitFor([&] { return !conn_.connected(); }));
  conn_.JoinRetired();
  // Runs a pass so that an event wrongly queued by the failure would show up in the count below.
  conn_.DispatchResponse();
  EXPECT_EQ(host_.disconnects(), std::vector<int>{SocketEvent::SOCKET_RECEIVE_ZERO_LENGTH});
  EXPECT_TRUE(log_->Contains("SOCKET ERROR -10013"));
  EXPECT_EQ(Events().size(), 1u);  // only the CONNECT
  EXPECT_FALSE(conn_.has_worker_pair());
}

TEST_F(ConnectionTest, GarbageFromTheServerClosesWithResponseError) {
  devserver::DevServer server({});
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1; }));
  // A frame claiming 5 bytes: no frame is shorter than its head.
  server.PushRaw(std::string{'\xFA', '\xFF', '\xFF', '\xFF'});
  ASSERT_TRUE(WaitFor([&] { return !conn_.connected(); }));
  // Waited for separately, since the connection can read as closed before the worker has written
  // its log line.
  EXPECT_TRUE(WaitFor([&] { return log_->Contains("SOCKET ERROR -1002"); }));
  EXPECT_TRUE(log_->Contains("below the head length"));
  conn_.DispatchResponse();
  EXPECT_EQ(Events().size(), 1u);  // no DISCONNECT event
}

TEST_F(ConnectionTest, BackTypeHeldTooLongEndsTheConnection) {
  ManualNetClock clock;
  // Time moves only when the test advances it, so a limit of about three minutes is checked
  // without waiting for it.
  ScopedNetClock scoped(&clock);
  devserver::Options o;
  o.heartbeat_ms = 10;  // keeps the receive worker's loop turning
  devserver::DevServer server(std::move(o));
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  conn_.set_backType(true);
  int seen = host_.chunks_.load();
  ASSERT_TRUE(WaitFor([&] { return host_.chunks_.load() >= seen + 2; }));  // the period has started
  clock.Advance(179000);
  seen = host_.chunks_.load();
  // Two more chunks show that the worker has gone round its loop with the new time and still kept
  // the connection.
  ASSERT_TRUE(WaitFor([&] { return host_.chunks_.load() >= seen + 2; }));
  EXPECT_TRUE(conn_.connected());
  // The total is now 181000, so the limit is pinned between 179000 and 181000.
  clock.Advance(2000);
  ASSERT_TRUE(WaitFor([&] { return !conn_.connected(); }));
  EXPECT_EQ(host_.disconnects(), std::vector<int>{SocketEvent::SOCKET_BACK_TYPE_TIME_OUT});
}

TEST_F(ConnectionTest, NothingIsReceivedWhileADisconnectIsPending) {
  devserver::DevServer server({});
  server.Start();
  // Set before connecting, so the worker finds it on its first turn and cannot read a chunk
  // beforehand.
  host_.need_disconnect_.store(true);
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1; }));
  server.Push(3, 3, "waiting");
  const int peeks = host_.peeks_.load();
  ASSERT_TRUE(WaitFor([&] { return host_.peeks_.load() >= peeks + 3; }));  // three turns of the worker's loop
  EXPECT_EQ(host_.chunks_.load(), 0);
  // With the flag cleared, the message that was waiting gets read, so it was held back and not
  // lost.
  host_.need_disconnect_.store(false);
  ASSERT_TRUE(WaitFor([&] { return host_.chunks_.load() >= 1; }));
}

TEST_F(ConnectionTest, AFloodingServerIsHeldBackAndNothingIsLost) {
  devserver::Options o;
  o.heartbeat_ms = 0;
  devserver::DevServer server(std::move(o));
  server.Start();
  conn_.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(DispatchUntilEvents(1));
  ASSERT_TRUE(WaitFor([&] { return server.open_connections() == 1; }));
  // Far more than the connection may hold, written as fast as TCP takes it.
  const int total = 2 * static_cast<int>(SocketConnection::kMaxHeldItems);
  std::string flood;
  for (int i = 0; i < total; ++i) {
    // Each body carries its own index, which lets the end of the test detect a lost or reordered
    // message.
    Bytes f = nettest::Complemented(nettest::Frame(1, 2, 0, 0, "{\"n\":" + std::to_string(i) + "}"));
    flood.append(f.begin(), f.end());
  }
  // Pushed from its own thread because the write can block once the client stops reading, and this
  // thread must be free to drain the queue.
  std::thread pusher([&] { server.PushRaw(flood); });
  // Frames read from one chunk may pass the limit; nothing more is read until the queue drains.
  const size_t bound = SocketConnection::kMaxHeldItems + RECEIVE_CHUNK_LEN / PACKET_HEAD_LENGTH;
  ASSERT_TRUE(WaitFor([&] { return conn_.responses().Size() >= SocketConnection::kMaxHeldItems; }));
  const int chunks = host_.chunks_.load();
  // Nothing is dispatched during this pause, so the queue stays full; a fixed sleep is needed
  // because the absence of reads gives nothing to wait for.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LE(conn_.responses().Size(), bound);
  EXPECT_EQ(host_.chunks_.load(), chunks) << "read on while the queue was full";
  // Drained pass by pass, as the tick does, every message arrives, in order.
  size_t most = 0;
  const bool all = WaitFor(
      [&] {
        // Sampled before dispatching, when the queue is at its fullest for this pass.
        most = std::max(most, conn_.responses().Size());
        conn_.DispatchResponse();
        return host_.delivered_count() >= static_cast<size_t>(total);
      },
      30000);
  // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  pusher.join();
  ASSERT_TRUE(all);
  EXPECT_LE(most, bound);
  auto got = host_.delivered();
  ASSERT_EQ(got.size(), static_cast<size_t>(total));
  // Every 997th message is compared; together with the exact total, a shift in order would show up
  // in the samples after it.
  for (size_t i = 0; i < got.size(); i += 997)
    EXPECT_EQ(got[i].Data, "{\"n\":" + std::to_string(i) + "}") << i;
  EXPECT_TRUE(conn_.connected());
}

TEST(ReceivedQueueTest, WeighsWhatItHolds) {
  ReceivedQueue q;
  Response r;
  r.Datas = std::string(1000, 'x');
  q.Push(r);
  q.Push(std::make_shared<SocketEvent>(SocketEvent::HEARTBEAT));
  // Each entry weighs a fixed amount plus its payload, so the event adds only the fixed part.
  // Popping takes the older response first, and its 1000 bytes go with it.
  EXPECT_EQ(q.Weight(), 2 * WeighReceived::kItemBytes + 1000);
  q.TryPop();
  EXPECT_EQ(q.Weight(), WeighReceived::kItemBytes);
  q.Clear();
  EXPECT_EQ(q.Weight(), 0u);
}

TEST(TickTimerTest, TicksNeverOverlap) {
  TickTimer timer;
  std::atomic<int> running{0}, most{0}, ticks{0};
  timer.Start(std::chrono::milliseconds(5), [&] {
    // The counter goes above 1 only if a second tick begins before the first has ended, and most
    // keeps the highest value seen.
    int now = running.fetch_add(1) + 1;
    most.store(std::max(most.load(), now));
    std::this_thread::sleep_for(std::chrono::milliseconds(12));  // longer than the period
    running.fetch_sub(1);
    ticks.fetch_add(1);
  });
  ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 5; }));
  timer.Stop();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(running.load(), 0);  // Stop waited for the tick in progress
  EXPECT_FALSE(timer.running());
}

TEST(SocketThreadTest, FrameHandedToAnEndedPairIsRefused) {
  engine::ScopedLogCapture log;
  // With no connection behind it, the host only records the disconnects that the pair reports.
  FakeHost host(nullptr);
  std::atomic<bool> back_type{false};
  SocketThread pair(&host, &back_type);
  pair.Init(nullptr);
  pair.Start();
  EXPECT_EQ(pair.state(), RUNNING);
  pair.Stop();
  // The pair has stopped, so the frame is reported through the host and not left in the queue,
  // where no worker would pick it up.
  pair.SendToSocketAync(SocketSendState{});
  EXPECT_EQ(host.disconnects(), std::vector<int>{SocketEvent::SOCKET_SEND_CHECK_STOP});
  EXPECT_EQ(pair.queued(), 0u);
  pair.Join();
  EXPECT_FALSE(pair.IsAlive(SocketThread::Worker::Send));
  // Once destroyed, late reports no longer reach the manager.
  pair.Destroy();
  pair.Disconnect(false, true, -1);
  // The count is still 1, so the report made after Destroy was not passed on.
  EXPECT_EQ(host.disconnects().size(), 1u);
}

}  // namespace
}  // namespace Kelmora
