/*
 * Runs the life of one TCP session and moves messages both ways across it. Outgoing calls build a
 * Request, record it for a later resend unless it is a login message, encode it and hand it to the
 * worker pair. Incoming chunks pass through the ring and the frame parser into a queue, which
 * DispatchResponse drains into Filter or the event handler; connection events travel in that same
 * queue. Connect and Disconnect both raise the attempt number, so a late completion can be told
 * from the current one. Teardown ends the workers before it closes their socket.
 */
#include "net/socket_connection.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "net/frame_codec.h"
#include "net/net_clock.h"
#include "net/serial.h"
#include "net/socket_error.h"
#include "net/socket_send_state.h"
#include "net/socket_thread.h"
#include "net/tcp_client.h"

namespace Kelmora {

const std::shared_ptr<SocketConnection>& SocketConnection::instance() {
  static const std::shared_ptr<SocketConnection> connection = std::make_shared<SocketConnection>();
  return connection;
}

SocketConnection::SocketConnection() = default;

SocketConnection::~SocketConnection() {
  // Usually shut down already by the manager; then there is nothing to close (and nothing to log
  // while the process is exiting).
  bool idle;
  {
    std::lock_guard lock(state_mutex_);
    idle = !socket_ && !socket_thread_ && retired_.empty();
  }
  // Called after the block has released state_mutex_, because Disconnect locks that non-recursive
  // mutex again.
  if (!idle) Shutdown();
}

void SocketConnection::set_socketEventHandler(SocketEventHandler h) {
  std::lock_guard lock(handler_mutex_);
  socket_event_handler_ = std::move(h);
}

bool SocketConnection::has_socketEventHandler() const {
  std::lock_guard lock(handler_mutex_);
  return static_cast<bool>(socket_event_handler_);
}

void SocketConnection::ClearEvent() {
  set_socketEventHandler(nullptr);
  protocolEventHandler = nullptr;
}

std::string SocketConnection::serverIp() const {
  std::lock_guard lock(state_mutex_);
  return server_ip_;
}

int SocketConnection::serverPort() const {
  std::lock_guard lock(state_mutex_);
  return server_port_;
}

// Either limit alone is enough: 16384 tiny items count as full, and so do a few large ones
// weighing 8 MiB together.
bool SocketConnection::ReceiveBacklogFull() const {
  return responses_.Size() >= kMaxHeldItems || responses_.Weight() >= kMaxHeldBytes;
}

bool SocketConnection::has_worker_pair() const {
  std::lock_guard lock(state_mutex_);
  return static_cast<bool>(socket_thread_);
}

void SocketConnection::Log(const std::string& line, bool to_net_log) {
  engine::Log::Info("<color=cyan>" + line + "</color>");
  if (!to_net_log) return;
  // The pointer is loaded once, so the null check and the call see the same host even if SetHost
  // runs in between.
  if (ConnectionHost* h = host_.load()) h->EnqueueNetLog(line);
}

// Without a handler the event is dropped here unless `always` is set. Some callers hold
// state_mutex_, and the check takes handler_mutex_ inside it, so nothing may take the two in the
// opposite order.
void SocketConnection::QueueEvent(const char* type, int code, bool always) {
  if (always || has_socketEventHandler()) responses_.Push(std::make_shared<SocketEvent>(type, code));
}

void SocketConnection::Connect(const std::string& ip, int port) {
  {
    std::lock_guard lock(state_mutex_);  // an earlier attempt's completion reads them
    server_ip_ = ip;
    server_port_ = port;
  }
  // The old pair goes first: the ring belongs to the receive worker until it has ended.
  if (connected()) Disconnect(false, true, SocketEvent::SOCKET_ERROR_CONNECT_CHECK);
  // A worker that disconnected itself may still be inside OnResponse; joining it here keeps it
  // from touching the ring during the reset.
  JoinRetired();
  buf_stream_.Reset();
  last_heartbeat_read_.store(0);  // what the old connection heard says nothing about the new one
  engine::Log::Info("### 清空网络缓存 ###");
  std::shared_ptr<TcpClient> client;
  uint64_t attempt;
  {
    std::lock_guard lock(state_mutex_);
    // A client left by a failed attempt is used again; after a Disconnect there is none, so a new
    // one is made.
    if (!socket_) socket_ = std::make_shared<TcpClient>();
    client = socket_;
    attempt = ++attempt_;
  }
  try {
    // Started with state_mutex_ released, since OnConnectDone takes it.
    client->ConnectAsync(ip, port,
                         [this, attempt](bool ok, int error) { OnConnectDone(attempt, ok, error); });
  } catch (const SocketError& e) {
    std::lock_guard lock(state_mutex_);
    CountFailure(e.code());
  } catch (const std::exception&) {
    std::lock_guard lock(state_mutex_);
    CountFailure(0);
  }
}

// Turns every third failure in a row into the final event. Failures one and two queue
// CONNECT_FAIL, the third queues RE_CONECT_FAIL and sets the count back to 0, so a fourth counts
// as one again. A successful connect also resets it.
void SocketConnection::CountFailure(int error) {
  ++current_connected_time_;
  const char* type = SocketEvent::CONNECT_FAIL;
  if (current_connected_time_ >= kConnectMaxTimes) {
    current_connected_time_ = 0;
    type = SocketEvent::RE_CONECT_FAIL;
  }
  QueueEvent(type, error);
}

void SocketConnection::OnConnectDone(uint64_t attempt, bool ok, int error) {
  std::lock_guard lock(state_mutex_);
  // If attempt 4 completes after a Disconnect has raised attempt_ to 5, its result is ignored and
  // starts no workers.
  if (attempt != attempt_ || !socket_) return;  // superseded or disconnected meanwhile
  if (!ok) {
    CountFailure(error);
    return;
  }
  current_connected_time_ = 0;
  // The pair takes the host pointer as it is now, so SetHost belongs before this point. The back
  // type goes in by address, so later changes stay visible.
  auto pair =
      std::make_shared<SocketThread>(host_.load(), &back_type_, [this] { return ReceiveBacklogFull(); });
  try {
    pair->Init(socket_);
    pair->Start();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Failed to start the socket workers: ") + e.what());
    pair->Destroy();
    socket_->Shutdown();
    // Some worker may already be running, so the pair is only parked here and joined later by
    // JoinRetired, which does not hold state_mutex_ while it waits.
    retired_.push_back({pair, socket_});
    socket_ = nullptr;
    CountFailure(0);
    return;
  }
  // The workers already run, but one that calls Disconnect waits for state_mutex_ and so finds the
  // pair published here.
  socket_thread_ = pair;
  engine::Log::Info("SERVER [" + server_ip_ + ":" + std::to_string(server_port_) + "] CONNECTED SUCCESS...");
  // Stored before connected_, so a thread that sees connected() true also reads the new start
  // time.
  connected_since_.store(NetClock::Now());
  connected_.store(true);
  QueueEvent(SocketEvent::CONNECT, 0);
}

void SocketConnection::Disconnect(bool isDispathEvent, bool isClearBufResponses, int errorId) {
  engine::Log::Info("===> 关闭线程 <===");
  std::shared_ptr<SocketThread> pair;
  std::shared_ptr<TcpClient> client;
  bool on_worker = false;
  {
    std::lock_guard lock(state_mutex_);
    // Taking both pointers out under the lock means that of two overlapping calls only one gets
    // them; the other finds null and tears nothing down.
    pair = std::move(socket_thread_);
    client = std::move(socket_);
    socket_thread_ = nullptr;
    socket_ = nullptr;
    ++attempt_;
    connected_.store(false);
    // A worker cannot join itself, so its pair and client are left in retired_ for JoinRetired.
    on_worker = pair && pair->IsWorkerThread();
    if (on_worker) retired_.push_back({pair, client});
  }
  if (pair) {
    try {
      pair->Destroy();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Exception When Destroy sockeThread ") + e.what());
    }
  }
  if (isDispathEvent) QueueEvent(SocketEvent::DISCONNECT, errorId);
  // The order is Shutdown, Join, Close: the socket is closed only after the pair's workers have
  // ended. state_mutex_ is free by now, because a worker may need it on its way out.
  if (client) client->Shutdown();
  if (on_worker) return;
  if (pair) pair->Join();
  if (client) client->Close();
}

// Swaps the list out under the lock and joins outside it, since a retiring worker may still want
// state_mutex_. It must not run on a worker, which would then wait for itself.
void SocketConnection::JoinRetired() {
  std::vector<Retired> done;
  {
    std::lock_guard lock(state_mutex_);
    done.swap(retired_);
  }
  for (Retired& r : done) {
    if (r.pair) r.pair->Join();
    if (r.client) r.client->Close();
  }
}

void SocketConnection::Shutdown() {
  Disconnect(false, true, 0);
  JoinRetired();
}

// The load and the store are separate steps, so two threads in here could draw the same serial;
// callers stay on one thread.
int SocketConnection::TakeSerial() {
  int32_t next = Serial::Next(message_sn_.load());
  message_sn_.store(next);
  return next;
}

Request SocketConnection::MakeRequest(int MainId, int SubID, const std::string& Data, int serial) const {
  Request r;
  r.MainId = MainId;
  r.SubId = SubID;
  r.Data = Data;
  r.MsgIndex = serial;
  r.ErrCode = 0;
  r.Flag = REQUEST_FLAG;
  return r;
}

void SocketConnection::Record(const Request& r) {
  std::lock_guard lock(records_mutex_);
  reqeust_records_.push_back(r);
}

// A resend keeps resend_sn and uses up no new serial. The serial is returned even when nothing
// could be sent, and a recorded request then waits for ReSendMsg.
int SocketConnection::SendMsg(int MainId, int SubID, const std::string& Data, bool resend, int resend_sn) {
  const int serial = resend ? resend_sn : TakeSerial();
  Request r = MakeRequest(MainId, SubID, Data, serial);
  // Recorded before the hand-over, so that a fast response already finds its record in Filter.
  if (!resend && !IsLoginMSG(SubID)) Record(r);
  bool has_client;
  {
    std::lock_guard lock(state_mutex_);
    has_client = static_cast<bool>(socket_);
  }
  if (connected() && has_client)
    WriteToSocket(r);
  else
    engine::Log::Warning("Not Actually Connected!");
  return serial;
}

int SocketConnection::StoreMsg(int MainId, int SubID, const std::string& Data, bool resend, int resend_sn) {
  const int serial = TakeSerial();
  Request r = MakeRequest(MainId, SubID, Data, resend ? resend_sn : serial);
  // A fresh request is recorded without touching the socket; the next ReSendMsg sends it under
  // this serial.
  if (!resend && !IsLoginMSG(SubID)) Record(r);
  return serial;
}

void SocketConnection::WriteToSocket(const Request& r) {
  // Local shared pointers keep client and pair alive if a Disconnect on another thread clears the
  // members meanwhile.
  std::shared_ptr<TcpClient> client;
  std::shared_ptr<SocketThread> pair;
  {
    std::lock_guard lock(state_mutex_);
    client = socket_;
    pair = socket_thread_;
  }
  if (!client) return;
  try {
    // Called only to see whether it throws; a throw is reported as a disconnect event, queued even
    // with no handler set.
    client->Stream();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("WriteToSocket: Exception ") + e.what());
    QueueEvent(SocketEvent::DISCONNECT, SocketEvent::SOCKET_ERROR_SYSTEM_DISCONNECT, true);
    return;
  }
  SocketSendState state;
  try {
    state.bytes = FrameCodec::EncodeRequest(r);
    state.request = r;
    // The send number is drawn after encoding, so a frame that fails to encode leaves no gap in
    // the sequence.
    state.sendSn = Serial::Next(send_message_sn_.load());
    send_message_sn_.store(state.sendSn);
    state.createTime = NetClock::Now();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Socket 发送消息错误: ") + e.what());
    return;
  }
  try {
    if (!pair) throw std::runtime_error("no worker pair");
    pair->SendToSocketAync(std::move(state));
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Socket  _socketThread 执行发送出现异常: ") + e.what());
  }
}

void SocketConnection::ReSendMsg() {
  // Held for the whole loop so Filter cannot erase records under the index. SendMsg takes
  // state_mutex_ inside it, so records_mutex_ must not be requested while state_mutex_ is held.
  std::lock_guard lock(records_mutex_);
  Log("####补发消息条数: " + std::to_string(reqeust_records_.size()), true);
  // SendMsg with resend never appends, so the list does not change under the loop; a disconnect
  // raised by a refused hand-over does not touch the records either.
  for (size_t i = 0; i < reqeust_records_.size(); ++i) {
    const Request r = reqeust_records_[i];
    SendMsg(r.MainId, r.SubId, r.Data, true, r.MsgIndex);
    Log("####补发消息: 模块信息" + std::to_string(r.MainId) + " 消息名称 " + std::to_string(r.SubId) +
            " 流水号 " + std::to_string(r.MsgIndex),
        true);
  }
}

void SocketConnection::ClearStoredMsg() {
  std::lock_guard lock(records_mutex_);
  reqeust_records_.clear();
}

std::vector<Request> SocketConnection::RequestRecords() const {
  std::lock_guard lock(records_mutex_);
  return reqeust_records_;
}

bool SocketConnection::OnResponse(SocketStream& stream) {
  try {
    // Complemented back on the way into the ring; the chunk itself stays as received.
    const uint8_t* bytes = stream.srcBuf();
    const int n = stream.position();
    // A chunk goes in as far as the ring has room; the complete frames are taken out, then the
    // rest goes in. Only a frame longer than the ring itself can stop this (the parser refuses it).
    try {
      for (int at = 0; at < n;) {
        // With 10 bytes to store and 6 free, 6 go in, parsing makes room, and the other 4 follow
        // in the next round.
        const int take = std::min(n - at, buf_stream_.Free());
        if (take == 0)
          throw RingOverflow("receive ring overflow: " + std::to_string(buf_stream_.Length()) +
                             " unread bytes hold no complete frame");
        buf_stream_.LoopCopyComplemented(bytes + at, take);
        at += take;
        FrameCodec::ParseFrames(buf_stream_, parsed_);
      }
    } catch (...) {
      // Items of the frames before a bad one still go out, in order.
      StampHeartbeats();
      responses_.PushAll(parsed_);
      throw;
    }
    // Stamped before the push, because afterwards the dispatching thread may already be reading
    // the events.
    StampHeartbeats();
    responses_.PushAll(parsed_);
    return false;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Failed to parse a received chunk: ") + e.what());
    // On the receive worker this retires the pair instead of joining it, and queues no event; the
    // return value reports the failure.
    Disconnect(false, true, SocketEvent::SOCKET_ERROR_RESPONSE_ERROR);
    return true;
  }
}

// A heartbeat counts from the moment it was read, not from when a dispatch pass reaches it: a
// backlog of messages queued ahead of it says nothing about the connection being silent.
void SocketConnection::StampHeartbeats() {
  int64_t now = 0;
  for (ReceivedItem& item : parsed_) {
    auto* ev = std::get_if<SocketEventPtr>(&item);
    if (!ev || !*ev || (*ev)->_type != SocketEvent::HEARTBEAT) continue;
    // The clock is read at the first heartbeat only, so all heartbeats of one pass share a time.
    // Without one, the last stored time stays.
    if (now == 0) now = NetClock::Now();
    (*ev)->received_at = now;
  }
  if (now != 0) last_heartbeat_read_.store(now);
}

// Handles at most 30 items a call, so a backlog of 100 takes four calls. An item whose handling
// throws is lost and ends the call; those behind it wait for the next one.
void SocketConnection::DispatchResponse() {
  for (int handled = 0; handled < MAX_RESPONSE_HANDLE_NUM; ++handled) {
    std::optional<ReceivedItem> item = responses_.TryPop();
    if (!item) return;
    try {
      if (auto* r = std::get_if<Response>(&*item)) {
        Filter(*r);
      } else if (auto* ev = std::get_if<SocketEventPtr>(&*item)) {
        SocketEventHandler h;
        {
          std::lock_guard lock(handler_mutex_);
          // Copied so the handler runs without handler_mutex_ and may itself replace or clear the
          // handler.
          h = socket_event_handler_;
        }
        if (h && *ev) h(*ev);
      }
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Failed to dispatch a received item: ") + e.what());
      return;
    }
  }
}

// Removes the requests this response answers, then decides whether to deliver it. With 10 as the
// highest number received, a late 9 still passes if request 9 is on record; a second 9 finds no
// record and is dropped.
void SocketConnection::Filter(const Response& r) {
  std::lock_guard lock(records_mutex_);
  bool matched = false;
  int32_t full = r.MsgIndex;
  // Walks backwards because erasing shifts only the entries behind the index, which have been
  // checked already.
  for (size_t i = reqeust_records_.size(); i-- > 0;) {
    if (Serial::Matches(reqeust_records_[i].MsgIndex, r.MsgIndex)) {
      full = reqeust_records_[i].MsgIndex;
      reqeust_records_.erase(reqeust_records_.begin() + static_cast<std::ptrdiff_t>(i));
      matched = true;
    }
  }
  const int32_t highest = received_sn_.load();
  const std::string numbers =
      std::to_string(r.MsgIndex) + " " + std::to_string(r.MainId) + " " + std::to_string(r.SubId);
  if (Serial::IsAfter(r.MsgIndex, highest)) {
    full = Serial::Advance(highest, r.MsgIndex);
    received_sn_.store(full);
  } else if (IsLoginMSG(r.SubId)) {
    Log("####丢弃重复登陆类消息: " + numbers, true);
    return;
  } else if (r.MsgIndex != 0 && !matched) {
    Log("####丢弃重复消息: " + numbers, true);
    return;
  }
  // Runs with records_mutex_ held; the mutex is recursive, so the host may send or store from
  // inside this call.
  if (ConnectionHost* h = host_.load()) h->ReceiveResponse(full, r.MainId, r.SubId, full, r.ErrCode, r.Datas);
}

}  // namespace Kelmora
