#pragma once
// The one connection to the game server: TCP client, worker pair, reassembly ring, hand-over
// queue, request records, serials and the duplicate filter.
//
// Threads: the main thread connects, sends, stores, resends and disconnects; the connect thread
// completes an attempt; the receive worker feeds chunks in; the tick dispatches. `state_mutex_`
// guards the client and the worker pair; `records_mutex_` guards the request records and may be
// held while the host's queues are locked, never the other way round. A disconnect asked for by
// a worker leaves the joining of that worker (and the closing of its socket) to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/connection_host.h"
#include "net/locked_queue.h"
#include "net/protocol_event.h"
#include "net/received_item.h"
#include "net/request.h"
#include "net/socket_loop_stream.h"
#include "net/socket_stream.h"

namespace Kelmora {

class SocketThread;
class TcpClient;

class SocketConnection {
 public:
  static constexpr int MAX_RESPONSE_HANDLE_NUM = 30;
  static constexpr int kConnectMaxTimes = 3;
  // Most the hand-over queue holds before the receive worker stops reading the socket (TCP then
  // holds the server back): items, and their weight in bytes (bodies plus a per-item cost). A
  // chunk read just below a limit may pass it by the frames that chunk holds.
  // Heartbeats count from when they are read, so a server that stays this far ahead of the
  // scripts for longer than the heartbeat limit is taken for silent and reconnected.
  static constexpr size_t kMaxHeldItems = 16384;
  static constexpr size_t kMaxHeldBytes = 8u << 20;

  // The process-wide connection.
  static const std::shared_ptr<SocketConnection>& instance();

  SocketConnection();
  ~SocketConnection();
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  // The manager the workers report to (null: none).
  void SetHost(ConnectionHost* host) { host_.store(host); }

  void Connect(const std::string& ip, int port);
  void Disconnect(bool isDispathEvent, bool isClearBufResponses, int errorId);
  int SendMsg(int MainId, int SubID, const std::string& Data, bool resend, int resend_sn);
  int StoreMsg(int MainId, int SubID, const std::string& Data, bool resend, int resend_sn);
  void ReSendMsg();
  void ClearStoredMsg();
  // Receive worker: true when the chunk failed (the connection is then closed with -1002).
  bool OnResponse(SocketStream& stream);
  void DispatchResponse();
  void ClearEvent();
  // Main thread: ends every worker and closes every socket this connection still has.
  void Shutdown();
  // Main thread: joins the workers that disconnected themselves.
  void JoinRetired();

  using SocketEventHandler = std::function<void(const SocketEventPtr&)>;
  void set_socketEventHandler(SocketEventHandler h);
  bool has_socketEventHandler() const;
  ProtocolEventHandler protocolEventHandler;

  bool connected() const { return connected_.load(); }
  // Wall-clock milliseconds when the current connection came up.
  int64_t connected_since() const { return connected_since_.load(); }
  // Wall-clock milliseconds when the receive worker last read a heartbeat (0: never).
  int64_t last_heartbeat_read() const { return last_heartbeat_read_.load(); }
  int ReceiveMessgeSn() const { return received_sn_.load(); }
  void set_ReceiveMessgeSn(int sn) { received_sn_.store(sn); }
  bool backType() const { return back_type_.load(); }
  void set_backType(bool v) { back_type_.store(v); }
  ReceivedQueue& responses() { return responses_; }
  // Receive worker: the hand-over queue holds as much as it may; read nothing more for now.
  bool ReceiveBacklogFull() const;
  int GetResponsesCount() const { return static_cast<int>(responses_.Size()); }
  std::vector<Request> RequestRecords() const;
  std::string serverIp() const;
  int serverPort() const;
  // Only the receive worker uses the ring; tests look at it while no worker runs.
  SocketLoopStream& ring() { return buf_stream_; }
  bool has_worker_pair() const;

 private:
  struct Retired {
    std::shared_ptr<SocketThread> pair;
    std::shared_ptr<TcpClient> client;
  };
  int TakeSerial();
  Request MakeRequest(int MainId, int SubID, const std::string& Data, int serial) const;
  void Record(const Request& r);
  void WriteToSocket(const Request& r);
  void OnConnectDone(uint64_t attempt, bool ok, int error);
  void CountFailure(int error);  // under state_mutex_
  void QueueEvent(const char* type, int code, bool always = false);
  void Filter(const Response& r);
  void StampHeartbeats();
  void Log(const std::string& line, bool to_net_log);

  std::atomic<ConnectionHost*> host_{nullptr};
  mutable std::mutex state_mutex_;
  std::shared_ptr<TcpClient> socket_;
  std::shared_ptr<SocketThread> socket_thread_;
  std::vector<Retired> retired_;
  uint64_t attempt_ = 0;
  int current_connected_time_ = 0;  // consecutive failed attempts
  std::atomic<bool> connected_{false};
  std::atomic<bool> back_type_{false};
  std::atomic<int64_t> connected_since_{0};
  std::atomic<int64_t> last_heartbeat_read_{0};
  std::string server_ip_;
  int server_port_ = 0;

  std::atomic<int32_t> message_sn_{1};
  std::atomic<int32_t> send_message_sn_{0};
  std::atomic<int32_t> received_sn_{0};

  SocketLoopStream buf_stream_;
  std::vector<ReceivedItem> parsed_;  // reused by the receive worker, like the ring
  ReceivedQueue responses_;

  mutable std::recursive_mutex records_mutex_;
  std::vector<Request> reqeust_records_;

  mutable std::mutex handler_mutex_;
  SocketEventHandler socket_event_handler_;
};

}  // namespace Kelmora
