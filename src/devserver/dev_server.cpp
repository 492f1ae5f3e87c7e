/*
 * Runs a small TCP server in which one thread accepts, one ticks, and each connection has a thread
 * that reads requests and writes the answers. Bytes from recv go through a RequestReader, and each
 * frame it yields is counted and answered. mutex_ guards the session list and serial counts, while
 * each session's write_mutex keeps its outgoing frames whole; where both are held, mutex_ is taken
 * first. Stop ends the accepting and ticking threads before it drops and joins the sessions.
 */
#include "devserver/dev_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace devserver {

// Shared by the session's own thread and those that push or drop. Clearing open forbids further
// writes; done is set last, telling ReapEnded that a join will not wait long.
struct DevServer::Session {
  int fd = -1;
  int index = 0;  // 1 for the first connection
  std::mutex write_mutex;
  std::atomic<bool> open{true};
  std::atomic<bool> done{false};
  std::thread thread;
};

DevServer::DevServer(Options options) : options_(std::move(options)) {
  heartbeats_.store(options_.heartbeat_ms > 0);
}

DevServer::~DevServer() { Stop(); }

int DevServer::Start() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0)
    throw std::runtime_error(std::string("Failed to open the server socket: ") + std::strerror(errno));
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(options_.port));
  if (inet_pton(AF_INET, options_.host.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("Failed to listen on '" + options_.host + "': not an IPv4 address");
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    // Saved at once, because close may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    throw std::runtime_error("Failed to listen on " + options_.host + ":" + std::to_string(options_.port) +
                             ": " + why);
  }
  // With port 0 the system picks a free port, so the real one is read back from the bound socket.
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  accept_thread_ = std::thread(&DevServer::AcceptLoop, this);
  ticker_thread_ = std::thread(&DevServer::TickerLoop, this);
  return port_;
}

void DevServer::Stop() {
  // A later call, such as the destructor's after an explicit Stop, returns at once.
  if (stopping_.exchange(true)) return;
  // Wakes the blocked accept. That thread is joined before DropConnections, so no session can be
  // added once the list has been gone through.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  ticker_cv_.notify_all();
  if (accept_thread_.joinable()) accept_thread_.join();
  if (ticker_thread_.joinable()) ticker_thread_.join();
  DropConnections();
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex_);
    // Taken out of the list so that the joins run without mutex_; session threads lock it for each
    // request and could otherwise never finish.
    sessions.swap(sessions_);
  }
  for (auto& s : sessions) {
    if (s->thread.joinable()) s->thread.join();
    if (s->fd >= 0) ::close(s->fd);
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

void DevServer::DropConnections() {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_) {
    // Waits for a frame being written, so that the shutdown does not cut it in two.
    std::lock_guard write(s->write_mutex);
    if (s->open.exchange(false)) ::shutdown(s->fd, SHUT_RDWR);
  }
}

int DevServer::open_connections() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& s : sessions_) n += s->open.load() ? 1 : 0;
  return n;
}

int DevServer::RequestsWithSerial(int16_t serial) const {
  std::lock_guard lock(mutex_);
  auto it = serial_counts_.find(serial);
  return it == serial_counts_.end() ? 0 : it->second;
}

void DevServer::AcceptLoop() {
  while (!stopping_.load()) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto s = std::make_shared<Session>();
    s->fd = fd;
    // Held until the thread is stored, so that no other thread sees a session half set up.
    std::lock_guard lock(mutex_);
    if (stopping_.load()) {
      ::close(fd);
      return;
    }
    ReapEnded();
    sessions_.push_back(s);
    // Counted only once registered: whoever sees the count can drop or push to the session.
    s->index = accepted_.fetch_add(1) + 1;
    s->thread = std::thread(&DevServer::SessionLoop, this, s);
  }
}

void DevServer::ReapEnded() {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session& s = **it;
    if (!s.done.load()) {
      ++it;
      continue;
    }
    // Joining under mutex_ can't deadlock here, because the thread sets done after its last use of
    // that lock.
    s.thread.join();
    {
      // A pusher may still hold this session from OpenSessions. It checks open under the same
      // lock, so it won't write to a closed or reused descriptor.
      std::lock_guard write(s.write_mutex);
      ::close(s.fd);
      s.fd = -1;
    }
    it = sessions_.erase(it);
  }
}

void DevServer::SessionLoop(std::shared_ptr<Session> s) {
  PushBacklog(*s);
  Serve(*s);
  if (s->open.exchange(false)) ::shutdown(s->fd, SHUT_RDWR);
  s->done.store(true);
}

void DevServer::Serve(Session& session) {
  Session* s = &session;
  RequestReader reader;
  int received = 0;
  char buf[4096];
  while (s->open.load()) {
    ssize_t n = ::recv(s->fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.Append(buf, static_cast<size_t>(n));
    try {
      while (auto request = reader.Next()) {
        ++received;
        // Counted before the answer, so a client that has its reply finds the request in both
        // counts.
        requests_.fetch_add(1);
        {
          std::lock_guard lock(mutex_);
          ++serial_counts_[request->serial];
        }
        // With close_after 3, the first connection gets two replies; its third request is counted
        // but not answered.
        if (s->index == 1 && options_.close_after > 0 && received >= options_.close_after) return;
        Answer(*s, *request);
      }
    } catch (const ProtocolError&) {
      return;
    }
  }
}

// Module 1, message 2, serial 0 (answering nothing); the body counts from 0: {"n":0}, {"n":1}, ...
// Heartbeats may come between them.
void DevServer::PushBacklog(Session& s) {
  ServerFrame f;
  f.module = 1;
  f.message = 2;
  for (int i = 0; i < options_.push_on_connect && s.open.load(); ++i) {
    f.body = "{\"n\":" + std::to_string(i) + "}";
    Write(s, f);
  }
}

void DevServer::Answer(Session& s, const ServerFrame& request) {
  // Sleeps on the session's thread, so requests queue: with 100 ms, three sent together are
  // answered after about 100, 200 and 300 ms.
  if (options_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
  ServerFrame reply;
  reply.serial = request.serial;
  reply.module = request.module;
  reply.message = request.message;
  reply.body = request.body;
  if (const ScriptedReply* scripted = options_.replies.Find(request.module, request.message)) {
    reply.code = static_cast<int16_t>(scripted->code);
    reply.body = ReplyScript::Expand(*scripted, request.body);
  }
  Write(s, reply);
  if (options_.duplicate_replies) Write(s, reply);
}

void DevServer::Write(Session& s, const ServerFrame& frame) {
  WriteBytes(s, EncodeResponse(frame, options_.compress_above));
}

void DevServer::WriteBytes(Session& s, const std::string& bytes) {
  // Held for the whole frame, because replies, heartbeats and pushes come from different threads
  // and their bytes must not mix.
  std::lock_guard lock(s.write_mutex);
  if (!s.open.load()) return;
  const size_t step = options_.split_writes ? 1 : bytes.size();
  for (size_t at = 0; at < bytes.size();) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE. send may take
    // only part of the bytes, so the loop advances by what it accepted.
    ssize_t n = ::send(s.fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

std::vector<std::shared_ptr<DevServer::Session>> DevServer::OpenSessions() const {
  std::lock_guard lock(mutex_);
  // The shared pointers keep a session alive if it is reaped while the caller writes without
  // mutex_.
  std::vector<std::shared_ptr<Session>> out;
  for (const auto& s : sessions_)
    if (s->open.load()) out.push_back(s);
  return out;
}

void DevServer::Push(int module, int message, const std::string& body) {
  ServerFrame f;
  f.module = static_cast<int16_t>(module);
  f.message = static_cast<int16_t>(message);
  f.body = body;
  for (auto& s : OpenSessions()) Write(*s, f);
}

void DevServer::PushRaw(const std::string& bytes) {
  for (auto& s : OpenSessions()) WriteBytes(*s, bytes);
}

void DevServer::TickerLoop() {
  // With no period the thread ends here, and SetHeartbeats(true) then has no effect.
  if (options_.heartbeat_ms <= 0) return;
  const auto period = std::chrono::milliseconds(options_.heartbeat_ms);
  std::unique_lock lock(mutex_);
  while (!stopping_.load()) {
    ticker_cv_.wait_for(lock, period, [&] { return stopping_.load(); });
    if (stopping_.load()) return;
    if (!heartbeats_.load()) continue;
    // Push locks mutex_ itself through OpenSessions, so holding it here would deadlock.
    lock.unlock();
    Push(0, 10, "");
    lock.lock();
  }
}

}  // namespace devserver
