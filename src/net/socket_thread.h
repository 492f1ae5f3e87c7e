#pragma once
// The send and receive workers of one connection. Workers report trouble only by asking the
// network manager to disconnect. Such a disconnect runs on the worker itself and destroys this
// pair, so ending the pair is split in two: Stop only signals (and may run on a worker), Join
// waits for both workers and runs on another thread once the socket has been shut down (that
// releases a blocked receive).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "net/connection_host.h"
#include "net/locked_queue.h"
#include "net/socket_send_state.h"
#include "net/socket_stream.h"

namespace Kelmora {

class TcpClient;

enum SocketThreadState { DESTROY = -1, INIT = 0, RUNNING = 1 };

class SocketThread {
 public:
  static constexpr int kMaxSendCalls = 100;
  static constexpr int64_t kCheckOutTicks = 1800000000;  // 180 s in 100-ns ticks
  enum class Worker { Send, Receive };

  // `back_type` is the connection's flag; it outlives the pair. While `backlog_full` says so, the
  // receive worker leaves the socket unread.
  SocketThread(ConnectionHost* host, const std::atomic<bool>* back_type,
               std::function<bool()> backlog_full = nullptr);
  ~SocketThread();
  SocketThread(const SocketThread&) = delete;
  SocketThread& operator=(const SocketThread&) = delete;

  void Init(std::shared_ptr<TcpClient> socket);
  void Start();
  void Destroy();
  void Stop();
  // Waits for both workers to end; never call it on one of them.
  void Join();
  bool IsWorkerThread() const;

  void SendToSocketAync(SocketSendState state);
  void SendToSocketByMainThread(SocketSendState state) { SendToSocketAync(std::move(state)); }
  void Disconnect(bool isDispathEvent, bool isClearBufResponses, int errorId);
  // Our workers report no state flags: a worker is running or it is not.
  int CheckThreadState(Worker w) const;
  bool IsAlive(Worker w) const;
  void ClearQueue() { send_queue_.Clear(); }

  int state() const { return state_.load(); }
  int64_t backTime() const { return back_time_.load(); }
  size_t queued() const { return send_queue_.Size(); }

 private:
  void SendLoop();
  void ReceiveLoop();
  bool CheckBackType();  // true: the worker must end
  void SendFrame(TcpClient& socket, SocketSendState& frame);
  // Sleeps up to ms, less when the pair is told to end (or, for the send worker, a frame comes).
  void Nap(int ms, bool wake_on_frame);

  ConnectionHost* host_;
  const std::atomic<bool>* back_type_;
  std::function<bool()> backlog_full_;
  std::atomic<int> state_{INIT};
  std::atomic<bool> is_end_{false};
  std::atomic<bool> send_alive_{false}, receive_alive_{false};
  std::shared_ptr<TcpClient> socket_owner_;
  std::atomic<TcpClient*> socket_{nullptr};
  LockedQueue<SocketSendState> send_queue_;
  SocketStream receive_;
  std::atomic<int> has_count_{0};
  std::atomic<int64_t> back_time_{0};
  std::thread send_thread_, receive_thread_;
  std::mutex nap_mutex_;
  std::condition_variable nap_cv_;
};

}  // namespace Kelmora
