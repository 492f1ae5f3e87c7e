#pragma once
// A development game server on a loopback port. Every accepted connection gets its own session
// thread that answers each request with a frame carrying the request's serial, module and
// message (the request's body echoed, or a scripted reply); one ticker thread sends heartbeats.
// Fault modes make the misbehaviour the client must survive happen on demand.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/reply_script.h"
#include "devserver/server_frame.h"

namespace devserver {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;               // 0: a free port
  int heartbeat_ms = 2000;    // 0: no heartbeats
  long compress_above = -1;   // compress bodies longer than this (-1: never)
  int close_after = 0;        // close the first connection when its Nth request arrives (0: never)
  bool split_writes = false;  // write every frame one byte at a time
  bool duplicate_replies = false;
  int delay_ms = 0;         // wait this long before each reply
  int push_on_connect = 0;  // push this many unasked messages to every new connection at once
  ReplyScript replies;
};

class DevServer {
 public:
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and starts; returns the port. Throws std::runtime_error when it cannot listen.
  int Start();
  void Stop();
  int port() const { return port_; }

  void SetHeartbeats(bool on) { heartbeats_.store(on); }
  // Closes every open connection (the server keeps listening).
  void DropConnections();
  // Sends a frame that answers no request to every open connection.
  void Push(int module, int message, const std::string& body);
  // Sends bytes exactly as given (no framing, no complement) to every open connection.
  void PushRaw(const std::string& bytes);

  // A client's connect can complete before the server has accepted; once this count covers a
  // connection, DropConnections and the pushes reach it.
  int connections_accepted() const { return accepted_.load(); }
  int open_connections() const;
  int requests_received() const { return requests_.load(); }
  // How many requests with this (16-bit) serial arrived, over all connections.
  int RequestsWithSerial(int16_t serial) const;

 private:
  struct Session;
  void AcceptLoop();
  void SessionLoop(std::shared_ptr<Session> s);
  void Serve(Session& s);
  void PushBacklog(Session& s);
  void ReapEnded();  // under mutex_
  void TickerLoop();
  void Answer(Session& s, const ServerFrame& request);
  void Write(Session& s, const ServerFrame& frame);
  void WriteBytes(Session& s, const std::string& bytes);
  std::vector<std::shared_ptr<Session>> OpenSessions() const;

  Options options_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> heartbeats_{true};
  std::atomic<int> accepted_{0};
  std::atomic<int> requests_{0};
  std::thread accept_thread_, ticker_thread_;
  mutable std::mutex mutex_;  // sessions, serial counts, ticker wake-up
  std::condition_variable ticker_cv_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::map<int16_t, int> serial_counts_;
};

}  // namespace devserver
