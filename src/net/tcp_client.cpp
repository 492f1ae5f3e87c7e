/*
 * Connects on a separate thread, then offers blocking send and receive on the resulting
 * descriptor. The connect thread polls the new socket together with an eventfd, so writing to the
 * eventfd cancels a pending attempt. The descriptor and the connected and cancelled flags are
 * atomics shared by the connect thread, the I/O callers and whoever shuts the client down.
 */
#include "net/tcp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/socket_error.h"

namespace Kelmora {
namespace {

void SetOptions(int fd) {
  int one = 1;
  int bytes = TcpClient::kBufferBytes;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  // Splits milliseconds into seconds and microseconds: 5000 gives 5 and 0, while 5500 would give 5
  // and 500000.
  timeval tv{TcpClient::kSendTimeoutMs / 1000, (TcpClient::kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

SocketError Errno(const char* what) {
  return SocketError(errno, std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

// Non-blocking, so that draining it in ConnectAsync returns at once when nothing was written.
TcpClient::TcpClient() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TcpClient::~TcpClient() {
  Close();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void TcpClient::StopConnectThread() {
  std::lock_guard lock(mutex_);
  if (!connect_thread_.joinable()) return;
  // Set before the wake-up, so the connect thread finds the flag up when its poll returns. The
  // join means this must not be called from the done callback.
  cancelled_.store(true);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wake_fd_, &one, sizeof one);
  connect_thread_.join();
}

void TcpClient::ConnectAsync(const std::string& host, int port, ConnectDone done) {
  StopConnectThread();
  int old = fd_.exchange(-1);
  if (old >= 0) ::close(old);
  connected_.store(false);
  uint64_t drain;
  // A wake-up left from an earlier cancel would end the new attempt's poll immediately.
  [[maybe_unused]] ssize_t r = ::read(wake_fd_, &drain, sizeof drain);
  cancelled_.store(false);
  if (wake_fd_ < 0) throw SocketError(EMFILE, "connect: no wake-up descriptor");
  std::lock_guard lock(mutex_);
  try {
    connect_thread_ = std::thread(&TcpClient::RunConnect, this, host, port, std::move(done));
  } catch (const std::system_error& e) {
    throw SocketError(e.code().value(), std::string("connect: ") + e.what());
  }
}

int TcpClient::OpenAndConnect(const std::string& host, int port, bool* socket_error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // A failed name lookup has no errno value, so RunConnect reports it as code 0.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
    *socket_error = false;
    return 0;
  }
  int err = ECONNREFUSED;
  for (addrinfo* ai = list; ai && !cancelled_.load(); ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    SetOptions(fd);
    int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking only while connecting, so poll can also watch for a cancel; the old flags come
    // back on success because Send and Receive rely on blocking.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {wake_fd_, POLLIN, 0}};
      while (::poll(p, 2, -1) < 0 && errno == EINTR) {
      }
      if (p[1].revents) {
        ::close(fd);
        break;
      }
      socklen_t len = sizeof err;
      int so = 0;
      // A writable socket may also have failed to connect; SO_ERROR tells which.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len);
      rc = so == 0 ? 0 : -1;
      errno = so;
    }
    if (rc == 0) {
      fcntl(fd, F_SETFL, flags);
      freeaddrinfo(list);
      fd_.store(fd);
      return 0;
    }
    // Kept while the next address is tried, so the caller gets the last failure.
    err = errno;
    ::close(fd);
  }
  freeaddrinfo(list);
  *socket_error = true;
  return err;
}

void TcpClient::RunConnect(std::string host, int port, ConnectDone done) {
  bool socket_error = true;
  int err = OpenAndConnect(host, port, &socket_error);
  if (cancelled_.load()) return;
  if (fd_.load() >= 0) {
    // Set before the callback, which may already want to send.
    connected_.store(true);
    done(true, 0);
  } else {
    done(false, socket_error ? err : 0);
  }
}

int TcpClient::Stream() const {
  int fd = fd_.load();
  if (fd < 0) throw SocketError(ENOTCONN, "the socket is not connected");
  return fd;
}

void TcpClient::SetSendTimeout(int ms) {
  int fd = fd_.load();
  if (fd < 0) return;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int TcpClient::Send(const uint8_t* bytes, int n) {
  int fd = Stream();
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a process-ending
    // SIGPIPE. A send that times out also surfaces as a SocketError.
    ssize_t k = ::send(fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (k >= 0) return static_cast<int>(k);
    if (errno != EINTR) throw Errno("send");
  }
}

int TcpClient::Receive(uint8_t* bytes, int n) {
  int fd = Stream();
  for (;;) {
    ssize_t k = ::recv(fd, bytes, static_cast<size_t>(n), 0);
    if (k >= 0) return static_cast<int>(k);
    if (errno != EINTR) throw Errno("receive");
  }
}

void TcpClient::Shutdown() {
  cancelled_.store(true);
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_fd_, &one, sizeof one);
  }
  int fd = fd_.load();
  // Shuts down without closing, so the descriptor number cannot be reused while another thread is
  // still blocked on it.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  connected_.store(false);
}

void TcpClient::Close() {
  Shutdown();
  StopConnectThread();
  // Read again after the join, because the connect thread may have stored a descriptor after
  // Shutdown looked.
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace Kelmora
