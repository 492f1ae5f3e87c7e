/*
 * Moves frames between one connection's socket and its host on two worker threads. Callers queue
 * frames, which the send loop pops and writes through the TcpClient; the receive loop reads chunks
 * and hands them to the host for parsing. Both loops watch the same end flag and sleep on one
 * condition variable, so a stop cuts their naps short. Failures become error codes passed to
 * Disconnect. The calls go Init, Start, Stop or Destroy, then Join; Start must not run again
 * before Join, because assigning to a joinable std::thread terminates the program.
 */
#include "net/socket_thread.h"

#include <chrono>

#include "engine/core/log.h"
#include "net/net_clock.h"
#include "net/socket_error.h"
#include "net/socket_event.h"
#include "net/tcp_client.h"
#include "net/wire_constants.h"

namespace Kelmora {
namespace {
struct FrameNotWritten {};
}  // namespace

SocketThread::SocketThread(ConnectionHost* host, const std::atomic<bool>* back_type,
                           std::function<bool()> backlog_full)
    : host_(host), back_type_(back_type), backlog_full_(std::move(backlog_full)) {}

// Must not run on a worker: Join skips the calling thread, and destroying a std::thread that is
// still joinable terminates the program.
SocketThread::~SocketThread() {
  Stop();
  Join();
}

// Call this with no worker running, since replacing the owner may free the socket that a worker is
// using through the raw pointer.
void SocketThread::Init(std::shared_ptr<TcpClient> socket) {
  state_.store(INIT);
  socket_.store(socket.get());
  socket_owner_ = std::move(socket);
  send_queue_.Clear();
  if (socket_owner_) socket_owner_->SetSendTimeout(TcpClient::kSendTimeoutMs);
}

void SocketThread::Start() {
  // The flags go up before the threads exist, so a frame queued right after Start does not find
  // its worker dead.
  is_end_.store(false);
  send_alive_.store(true);
  receive_alive_.store(true);
  try {
    send_thread_ = std::thread([this] {
      SendLoop();
      send_alive_.store(false);
    });
  } catch (...) {
    send_alive_.store(false);
    receive_alive_.store(false);
    throw;
  }
  try {
    receive_thread_ = std::thread([this] {
      ReceiveLoop();
      receive_alive_.store(false);
    });
  } catch (...) {
    // The send worker is already running here and still has to be ended by Stop and Join.
    receive_alive_.store(false);
    throw;
  }
  state_.store(RUNNING);
}

void SocketThread::Destroy() {
  // Only the raw pointer is dropped. The owner keeps the socket alive, because a worker may still
  // be inside a call on it.
  socket_.store(nullptr);
  state_.store(DESTROY);
  Stop();
}

void SocketThread::Stop() {
  is_end_.store(true);
  send_queue_.Clear();
  { std::lock_guard lock(nap_mutex_); }
  // The empty lock before this closes the gap between a napper's check of its condition and its
  // wait; a notify falling in that gap would be lost and the nap would run its full time.
  nap_cv_.notify_all();
}

void SocketThread::Join() {
  for (std::thread* t : {&send_thread_, &receive_thread_}) {
    if (!t->joinable()) continue;
    if (t->get_id() == std::this_thread::get_id()) continue;
    // A failed join is logged, not passed on, so the other worker is still joined.
    try {
      t->join();
    } catch (const std::system_error& e) {
      engine::Log::Error(
          std::string(t == &send_thread_ ? "关闭SendThread时发生异常: " : "关闭ReceiveThread时发生异常: ") +
          e.what());
    }
  }
}

bool SocketThread::IsWorkerThread() const {
  auto me = std::this_thread::get_id();
  return send_thread_.get_id() == me || receive_thread_.get_id() == me;
}

bool SocketThread::IsAlive(Worker w) const {
  return w == Worker::Send ? send_alive_.load() : receive_alive_.load();
}

int SocketThread::CheckThreadState(Worker) const { return 0; }

void SocketThread::Disconnect(bool isDispathEvent, bool isClearBufResponses, int errorId) {
  // Outside RUNNING the request is dropped, so nothing reaches the host after Destroy.
  if (state_.load() == RUNNING && host_)
    host_->DisconnectSocket(isDispathEvent, isClearBufResponses, errorId);
}

// Runs on the caller's thread. When the pair is ending or a worker is dead, the frame is dropped
// and a disconnect requested instead.
void SocketThread::SendToSocketAync(SocketSendState state) {
  int error = 0;
  if (is_end_.load()) {
    send_queue_.Clear();
    error = SocketEvent::SOCKET_SEND_CHECK_STOP;
  } else if (!IsAlive(Worker::Send)) {
    send_queue_.Clear();
    error = SocketEvent::SOCKET_SEND_THREAD_ERROR;
  } else if (int f = CheckThreadState(Worker::Send)) {
    send_queue_.Clear();
    error = SocketEvent::SOCKET_SEND_THREAD_ERROR - f;
  } else if (!IsAlive(Worker::Receive)) {
    error = SocketEvent::SOCKET_RECEIVE_THREAD_ERROR;
  } else if (int g = CheckThreadState(Worker::Receive)) {
    send_queue_.Clear();
    error = SocketEvent::SOCKET_RECEIVE_THREAD_ERROR - g;
  }
  if (error != 0) {
    Disconnect(true, true, error);
    return;
  }
  send_queue_.Push(std::move(state));
  { std::lock_guard lock(nap_mutex_); }
  nap_cv_.notify_all();
}

void SocketThread::Nap(int ms, bool wake_on_frame) {
  std::unique_lock lock(nap_mutex_);
  nap_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                   [&] { return is_end_.load() || (wake_on_frame && !send_queue_.Empty()); });
}

void SocketThread::SendFrame(TcpClient& socket, SocketSendState& frame) {
  const uint8_t* bytes = frame.bytes.srcBuf();
  const int total = frame.bytes.position();
  int offset = 0;
  int calls = 0;
  // One send may take part of the frame: 10000 bytes could go as 4096, 4096 and 1808, three calls.
  // The cap on calls bounds the loop.
  while (offset < total && calls < kMaxSendCalls) {
    offset += socket.Send(bytes + offset, total - offset);
    ++calls;
  }
  if (offset < total) throw FrameNotWritten{};
}

void SocketThread::SendLoop() {
  while (!is_end_.load()) {
    try {
      TcpClient* socket = socket_.load();
      if (socket && socket->Connected()) {
        while (!is_end_.load()) {
          std::optional<SocketSendState> frame = send_queue_.TryPop();
          if (!frame) break;
          int error = 0;
          try {
            SendFrame(*socket, *frame);
          } catch (const FrameNotWritten&) {
            error = SocketEvent::SOCKET_SEND_LENGTH_NOT_FIT;
          } catch (const SocketError& e) {
            send_queue_.Clear();
            error = e.code();
          } catch (...) {
            send_queue_.Clear();
            error = SocketEvent::SOCKET_ERROR_SEND_ERROR;
          }
          // Errors seen once the end flag is set come from our own shutdown and are not reported.
          if (error != 0 && !is_end_.load()) Disconnect(false, true, error);
          // Spaces frames at least 10 ms apart unless the pair is ending.
          Nap(10, false);
        }
      } else {
        // Frames queued while there is no connection are discarded, not held for the next one.
        send_queue_.Clear();
        Nap(500, true);
      }
      Nap(30, true);
    } catch (...) {
      // A failed pass is not the end of the worker.
    }
  }
}

bool SocketThread::CheckBackType() {
  try {
    if (back_type_ && back_type_->load()) {
      // Zero means no countdown is running. The first pass with the flag up stores the current
      // time, and a later pass more than 180 s after it disconnects and ends the receive worker.
      // Any pass with the flag down starts the count over.
      int64_t now = NetClock::NowTicks();
      if (back_time_.load() == 0) back_time_.store(now);
      if (now - back_time_.load() > kCheckOutTicks) {
        back_time_.store(now);
        Disconnect(false, true, SocketEvent::SOCKET_BACK_TYPE_TIME_OUT);
        return true;
      }
    } else {
      back_time_.store(0);
    }
  } catch (...) {
  }
  return false;
}

void SocketThread::ReceiveLoop() {
  while (!is_end_.load()) {
    try {
      if (CheckBackType()) return;
      if (host_ && host_->PeekNeedDisconnect()) {
        Nap(100, false);
        continue;
      }
      TcpClient* socket = socket_.load();
      if (!socket || !socket->Connected()) {
        Nap(500, false);
        continue;
      }
      // What was received waits for the scripts: leave the rest in the socket, so that TCP holds
      // the server back instead of this process holding everything it sends.
      if (backlog_full_ && backlog_full_()) {
        Nap(10, false);
        continue;
      }
      if (receive_.Length() == 0 || receive_.position() > 0) receive_.InitStream(RECEIVE_CHUNK_LEN);
      has_count_.store(0);
      int error = 0;
      int n = 0;
      try {
        // Blocks until bytes arrive, the peer closes or the socket is shut down.
        n = socket->Receive(receive_.srcBuf(), RECEIVE_CHUNK_LEN);
      } catch (const SocketError& e) {
        error = e.code();
      }
      if (is_end_.load()) return;  // released by our own disconnect
      if (error == 0) {
        has_count_.store(n);
        engine::Log::Info(" HASCOUNT " + std::to_string(n));
        try {
          if (n > 0) {
            receive_.set_position(n);
            // A true result means the host could not accept the bytes.
            if (host_ && host_->ProcessRawResponse(receive_))
              error = SocketEvent::SOCKET_ERROR_RESPONSE_ERROR;
          } else {
            error = SocketEvent::SOCKET_RECEIVE_ZERO_LENGTH;
          }
        } catch (...) {
          error = SocketEvent::SOCKET_ERROR_RECEIVE_UNCATCH_ERROR;
        }
      }
      if (error != 0) {
        engine::Log::Error("SOCKET ERROR " + std::to_string(error));
        Disconnect(false, true, error);
      }
      // One read of at most 4096 bytes per 10 ms caps intake near 400 KB a second.
      Nap(10, false);
    } catch (...) {
      // A failed pass is not the end of the worker.
    }
  }
}

}  // namespace Kelmora
