#pragma once
// The game-server connection as the scripts see it: connecting, sending or storing requests,
// delivering server messages as events, the net log, and the connection supervisor's tick and
// per-frame actions.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/component.h"
#include "net/connection_host.h"
#include "net/connection_supervisor.h"
#include "net/instruction.h"
#include "net/locked_queue.h"
#include "net/net_fsm.h"
#include "net/socket_event.h"
#include "net/tick_timer.h"

namespace Kelmora {

class Reachability;
class SocketConnection;

class NetManager : public engine::Component, public ConnectionHost {
  ENGINE_OBJECT(NetManager, engine::Component)

 public:
  static constexpr int PORT = 9600;
  static constexpr int64_t BACKGROUND_MAX = ConnectionSupervisor::BACKGROUND_MAX;
  static constexpr int64_t HEART_BEAT_MAX = ConnectionSupervisor::HEART_BEAT_MAX;
  static constexpr int64_t RECONNECT_MAX = ConnectionSupervisor::RECONNECT_MAX;
  static constexpr int kTickMillis = 100;
  // Traffic lines show at most this many bytes of a body (cut where a character ends).
  static constexpr size_t kLoggedBodyBytes = 256;
  // The net log goes to the scripts one line a frame, while traffic can add many more: it keeps
  // the newest lines only.
  static constexpr size_t kMaxNetLogLines = 1000;

  NetManager();
  ~NetManager() override;

  // Scripts.
  void ConnectSocket(const std::string& serverIP, int serverPort, engine::Callback callback);
  void SendRequest(int ModuleID, int MSGID, const std::string& JsonData);
  void ReSendRequest();
  void DisconnectSocket(bool isDispathEvent, bool isClearBufResponses, int errorId) override;
  bool SocketAlive() const;
  void EnqueueNetLog(const std::string& log) override;
  void ReceiveResponse(int SN, int ModuleID, int MSGID, int MsgIndex, int ErrCode,
                       const std::string& JsonData) override;
  bool ProcessRawResponse(SocketStream& stream) override;
  void SocketEventProcess(const SocketEvent& ev);
  void FakeSend(int msg, int module, const std::string& msg_entity);
  void FakeReceive(int, int, const std::string&) {}
  void RetryReconnect();
  void FinishReconnect();
  void FinishConnect();
  void BackToBeginning();
  void ResetHeartBeat();
  // A request to the game's HTTP service on the current game-server host; `callback` receives
  // the response text, or the error text once the resends are used up.
  void SendHTTPRequest(const std::string& URL, const std::string& content, bool post, int reconnect_times,
                       engine::Callback callback);
  // Frame tasks of HTTP requests run on this component.
  engine::TaskId HTTPProgress(engine::Task task) { return StartCoroutine(std::move(task)); }

  int State = 0;
  std::string IP() const;
  int ReceivedSN() const;
  bool BeforeConnecting() const { return supervisor_.BeforeConnecting(); }
  void set_BeforeConnecting(bool v) { supervisor_.set_BeforeConnecting(v); }
  bool GameEntered() const { return supervisor_.GameEntered(); }
  void set_GameEntered(bool v) { supervisor_.set_GameEntered(v); }
  bool PeekNeedDisconnect() const override { return supervisor_.PeekNeedDisconnect(); }
  bool IsInBackGround() const { return supervisor_.IsInBackGround(); }

  // Host side.
  bool NeedReconnect() { return supervisor_.NeedReconnect(); }
  bool NeedDisconnect() { return supervisor_.NeedDisconnect(); }
  bool IsReconnecting() const { return supervisor_.IsReconnecting(); }
  void set_IsReconnecting(bool v) { supervisor_.set_IsReconnecting(v); }
  // One supervisor tick; the timer calls it, tests may too (ticks never overlap either way).
  void RunTick();
  ConnectionSupervisor& supervisor() { return supervisor_; }
  SocketConnection& connection() { return *connection_; }
  const NetFSM& fsm() const { return _FSM; }
  size_t net_log_size() const { return net_log_queue_.Size(); }

  void Awake() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;
  static void Reflect(engine::ClassBuilder<NetManager>& c);

 private:
  engine::Task WaitConnected(engine::Callback callback);
  void Traffic(const std::string& line);
  void Close();

  ConnectionSupervisor supervisor_;
  std::deque<Instruction> request_queue_;  // main thread only
  LockedQueue<Instruction> response_queue_;
  LockedQueue<std::string> net_log_queue_;
  std::shared_ptr<SocketConnection> connection_;
  TickTimer tick_timer_;
  std::mutex tick_mutex_;
  engine::Handle<Reachability> _Reachablity;
  std::shared_ptr<const std::atomic<bool>> physical_disconnected_;
  NetFSM _FSM;
  bool closed_ = false;
};

}  // namespace Kelmora
