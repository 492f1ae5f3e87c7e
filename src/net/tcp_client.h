#pragma once
// A TCP client over POSIX sockets: an asynchronous connect completed on its own thread, then
// blocking send and receive. Shutdown may be called from any thread and releases a blocked
// receive and a pending connect; Close (never on the connect thread) joins and frees everything.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Kelmora {

class TcpClient {
 public:
  static constexpr int kBufferBytes = 65000;
  static constexpr int kSendTimeoutMs = 5000;

  TcpClient();
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // `done(0)` on success, `done(code)` with the platform's error code (0 when the failure was
  // no socket error) otherwise; called on the connect thread, never after Shutdown or Close.
  // A pending earlier attempt is cancelled first. Throws SocketError when no attempt can start.
  using ConnectDone = std::function<void(bool ok, int error)>;
  void ConnectAsync(const std::string& host, int port, ConnectDone done);

  bool Connected() const { return connected_.load(); }
  // The connected socket; throws SocketError when there is none.
  int Stream() const;
  void SetSendTimeout(int ms);
  // Bytes written (at least 1); throws SocketError.
  int Send(const uint8_t* bytes, int n);
  // Bytes read, 0 when the peer closed; throws SocketError.
  int Receive(uint8_t* bytes, int n);

  void Shutdown();
  void Close();

 private:
  void RunConnect(std::string host, int port, ConnectDone done);
  void StopConnectThread();
  int OpenAndConnect(const std::string& host, int port, bool* socket_error);

  std::mutex mutex_;  // guards the connect thread handle
  std::thread connect_thread_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> connected_{false};
  std::atomic<bool> cancelled_{false};
  int wake_fd_ = -1;  // eventfd that ends a pending connect
};

}  // namespace Kelmora
