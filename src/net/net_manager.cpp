/*
 * Joins the scripts to the game-server socket. SendRequest sends or stores outgoing messages,
 * while ReceiveResponse puts incoming ones in a locked queue that Update empties into script
 * events. A timer runs RunTick, where the supervisor judges the connection; Update later takes its
 * pending disconnects and reconnects and acts on them in the frame. Awake has to run first,
 * because it obtains the connection that sending, receiving and Update use, and Close takes that
 * setup down once.
 */
#include "net/net_manager.h"

#include "engine/core/log.h"
#include "engine/core/script_task.h"
#include "engine/core/trace.h"
#include "host/build_settings.h"
#include "host/const_manager.h"
#include "host/event_manager.h"
#include "host/game_facade.h"
#include "net/http/http_request.h"
#include "net/net_clock.h"
#include "net/reachability.h"
#include "net/socket_connection.h"
#include "net/socket_stream.h"
#include "net/utf8_text.h"
#include "net/wire_constants.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(NetManager, "Kelmora.NetManager")

namespace {

// Login bodies carry the player's login token: traffic lines show only their size. Other bodies
// show their first kLoggedBodyBytes: a busy server's full bodies would flood the log.
std::string BodyForLog(int msg_id, const std::string& body) {
  // Tested before the size, so that even a short login body stays hidden. For other messages, a
  // 300-byte body gives at most its first 256 bytes followed by "...[300 bytes]".
  if (IsLoginMSG(msg_id)) return "[login body hidden, " + std::to_string(body.size()) + " bytes]";
  if (body.size() <= NetManager::kLoggedBodyBytes) return body;
  return Utf8Prefix(body, NetManager::kLoggedBodyBytes) + "...[" + std::to_string(body.size()) + " bytes]";
}

}  // namespace

NetManager::NetManager() = default;

NetManager::~NetManager() { Close(); }

void NetManager::Awake() {
  connection_ = SocketConnection::instance();
  // The connection gets a plain pointer to this manager, which Close has to take back before the
  // manager goes away.
  connection_->SetHost(this);
  connection_->set_socketEventHandler([this](const SocketEventPtr& ev) { SocketEventProcess(*ev); });
  _FSM.Fill();
  Reachability* reach = gameObject()->AddComponent<Reachability>();
  _Reachablity = engine::Handle<Reachability>(reach);
  physical_disconnected_ = reach->state();
  // Started last, because a tick uses connection_ and physical_disconnected_, both set above.
  tick_timer_.Start(std::chrono::milliseconds(kTickMillis), [this] { RunTick(); });
}

void NetManager::Close() {
  // Both OnDestroy and the destructor come here, so the second call must do nothing. connection_
  // is null when Awake never ran, and then there is nothing to take down.
  if (closed_ || !connection_) return;
  closed_ = true;
  // Stopped ahead of the shutdown, since ticks work on the connection that is about to be emptied.
  tick_timer_.Stop();
  connection_->Shutdown();
  connection_->ClearEvent();
  connection_->SetHost(nullptr);
  // The connection outlives this manager (tests make several); leave it empty.
  connection_->responses().Clear();
  connection_->ClearStoredMsg();
}

// Leaves closed_ unset, so the full teardown in Close still happens when the component is
// destroyed.
void NetManager::OnApplicationQuit() {
  DisconnectSocket(true, true, 0);
  tick_timer_.Stop();
}

void NetManager::OnDestroy() { Close(); }

void NetManager::RunTick() {
  // The timer and a direct caller may both arrive here; the lock makes the second wait for the
  // first.
  std::lock_guard lock(tick_mutex_);
  ConnectionSupervisor::Links links;
  links.dispatch = [this] { connection_->DispatchResponse(); };
  links.connection_up = [this] { return connection_->connected(); };
  links.connected_since = [this] { return connection_->connected_since(); };
  links.last_heard = [this] { return connection_->last_heartbeat_read(); };
  // A missing flag counts as a working network, here as in ConnectSocket and SendRequest.
  links.physical_disconnected = [this] { return physical_disconnected_ && physical_disconnected_->load(); };
  supervisor_.Tick(NetClock::Now(), links);
}

void NetManager::Update() {
  ENGINE_TRACE_SCOPE("network step");
  connection_->JoinRetired();
  // Taken before the reconnect flags: when both are pending in one frame, the old socket is
  // dropped before the scripts hear ACCOUNT_RECONNECT.
  if (supervisor_.TakeDisconnect()) DisconnectSocket(true, true, 0);
  if (supervisor_.TakeReconnectFailed()) EventManager::Send("ACCOUNT_RECONNECT_FAILED");
  if (supervisor_.TakeReconnect(NetClock::Now())) EventManager::Send("ACCOUNT_RECONNECT");
  if (auto line = net_log_queue_.TryPop()) EventManager::Send("NET_LOG_TRACK", {*line});
  // Runs until the queue is empty, so a request that a handler adds with FakeSend during this loop
  // is still delivered in the same frame. A handler that answers every such event with another
  // FakeSend would keep the loop from ending.
  while (!request_queue_.empty()) {
    // Moved out and popped before the event is sent, so a handler that pushes to the deque cannot
    // disturb the item in use.
    Instruction i = std::move(request_queue_.front());
    request_queue_.pop_front();
    EventManager::Send("SERVER_GATEWAY_RECEIVED", {i.MSG, i.Module, i.Data, i.ErrorCode});
  }
  // PopAll takes the whole batch under the lock and the handlers run without it, so the receiving
  // side is not held up. Messages that arrive meanwhile wait for the next frame.
  for (Instruction& i : response_queue_.PopAll())
    EventManager::Send("CLIENT_NET_RECEIVED", {i.MSG, i.Module, i.Data, i.ErrorCode});
}

void NetManager::OnApplicationFocus(bool focus) { supervisor_.Focus(focus, NetClock::Now()); }

void NetManager::ConnectSocket(const std::string& serverIP, int serverPort, engine::Callback callback) {
  // With the physical network down no attempt is made, and the callback is dropped without being
  // called.
  if (physical_disconnected_ && physical_disconnected_->load()) return;
  connection_->Connect(serverIP, serverPort);
  StartCoroutine(WaitConnected(std::move(callback)));
}

// Waits with no time limit of its own: while the connection stays down, the callback stays
// pending. The callback is taken by value so that the coroutine keeps it after ConnectSocket
// returns.
engine::Task NetManager::WaitConnected(engine::Callback callback) {
  co_await engine::WaitUntil([this] { return connection_->connected(); });
  if (callback) callback->Call({});
}

// The net log gets the plain line; the colour tags go only to the engine log.
void NetManager::Traffic(const std::string& line) {
  engine::Log::Info("<color=cyan>" + line + "</color>");
  EnqueueNetLog(line);
}

void NetManager::SendRequest(int ModuleID, int MSGID, const std::string& JsonData) {
  // A message is stored when the network or socket is down, and also when the socket is up but the
  // game is not entered, unless it is a login message. After a reconnect, for example, the login
  // goes out at once while an ordinary request waits for a resend.
  const bool store = (physical_disconnected_ && physical_disconnected_->load()) ||
                     !connection_->connected() || (!IsLoginMSG(MSGID) && !supervisor_.GameEntered());
  int serial;
  std::string prefix;
  if (store) {
    serial = connection_->StoreMsg(ModuleID, MSGID, JsonData, false, -1);
    prefix = "[===]断网储存消息: 模块信息";
  } else {
    serial = connection_->SendMsg(ModuleID, MSGID, JsonData, false, -1);
    prefix = "<===发送消息: 模块信息";
  }
  Traffic(prefix + std::to_string(ModuleID) + " 消息名称 " + std::to_string(MSGID) + " 消息序列 " +
          std::to_string(serial) + " 消息体 " + BodyForLog(MSGID, JsonData));
}

void NetManager::SendHTTPRequest(const std::string& URL, const std::string& content, bool post,
                                 int reconnect_times, engine::Callback callback) {
  // The host is looked up for each request, but the port is the fixed PORT, whatever port
  // ConnectSocket was given.
  HTTPRequest::Create(IP(), PORT, URL, content, post, reconnect_times, std::move(callback));
}

void NetManager::ReSendRequest() { connection_->ReSendMsg(); }

void NetManager::DisconnectSocket(bool isDispathEvent, bool isClearBufResponses, int errorId) {
  // Cleared first: once the connection reads as down, a tick may already ask for a reconnect, and
  // the scripts' FinishReconnect must not be undone by a late clear from a worker's disconnect.
  supervisor_.set_GameEntered(false);
  connection_->Disconnect(isDispathEvent, isClearBufResponses, errorId);
}

bool NetManager::SocketAlive() const { return connection_->connected(); }

void NetManager::EnqueueNetLog(const std::string& log) {
  net_log_queue_.PushKeepingNewest(log, kMaxNetLogLines);
}

// Only logs and queues; the scripts get the event from the next Update. The serial in the log line
// is MsgIndex, and SN is not used.
void NetManager::ReceiveResponse(int SN, int ModuleID, int MSGID, int MsgIndex, int ErrCode,
                                 const std::string& JsonData) {
  Traffic("===>收到消息: 模块信息" + std::to_string(ModuleID) + " 消息名称 " + std::to_string(MSGID) +
          " 消息序列 " + std::to_string(MsgIndex) + " 错误信息 " + std::to_string(ErrCode) + " 消息体 " +
          BodyForLog(MSGID, JsonData));
  // Instruction takes the message id before the module, the reverse of this method's parameters.
  // The 0 is PlayerID.
  response_queue_.Push(Instruction{MSGID, ModuleID, 0, ErrCode, JsonData});
}

bool NetManager::ProcessRawResponse(SocketStream& stream) { return connection_->OnResponse(stream); }

void NetManager::SocketEventProcess(const SocketEvent& ev) {
  if (ev._type != SocketEvent::HEARTBEAT) return;
  // The time of receipt counts, not the time of handling: a heartbeat stamped 5000 and handled at
  // 5300 is recorded as 5000. A stamp of 0 means none was given, so the current time is used.
  supervisor_.Heartbeat(ev.received_at != 0 ? ev.received_at : NetClock::Now());
  engine::Log::Info("<color=green>心跳消息: HEART BEAT ...</color>");
}

// Never touches the connection: the message comes back to the scripts as SERVER_GATEWAY_RECEIVED
// in Update.
void NetManager::FakeSend(int msg, int module, const std::string& msg_entity) {
  request_queue_.push_back(Instruction{msg, module, 0, 0, msg_entity});
}

void NetManager::RetryReconnect() { supervisor_.RetryReconnect(NetClock::Now()); }

void NetManager::FinishReconnect() {
  supervisor_.FinishReconnect();
  connection_->ReSendMsg();
}

void NetManager::FinishConnect() { supervisor_.FinishConnect(); }

void NetManager::BackToBeginning() {
  supervisor_.BackToBeginning();
  // Otherwise requests stored before the return to the beginning could go out with a later resend.
  connection_->ClearStoredMsg();
}

void NetManager::ResetHeartBeat() { supervisor_.ResetHeartBeat(NetClock::Now()); }

std::string NetManager::IP() const {
  const BuildSettings& s = BuildSettings::Current();
  GameFacade* facade = GameFacade::Instance();
  // Without a facade or a const manager the ordinary host is used, so the address can be asked for
  // before either exists.
  ConstManager* consts = facade ? facade->GetConstManager() : nullptr;
  return consts && consts->PTR ? s.game_server_host_ptr : s.game_server_host;
}

int NetManager::ReceivedSN() const { return connection_->ReceiveMessgeSn(); }

void NetManager::Reflect(engine::ClassBuilder<NetManager>& c) {
  // Scripts find members by these strings, so renaming one breaks the scripts that use it, even if
  // the C++ name stays.
  c.Constant("PORT", PORT)
      .Constant("BACKGROUND_MAX", BACKGROUND_MAX)
      .Constant("HEART_BEAT_MAX", HEART_BEAT_MAX)
      .Constant("RECONNECT_MAX", RECONNECT_MAX)
      .MethodFn("HTTPProgress",
                [](NetManager& n, engine::Callback task) {
                  // A script's frame task on this component, as the host's own HTTP requests run.
                  return static_cast<double>(engine::StartScriptTask(n, task));
                })
      .Method("ConnectSocket", &NetManager::ConnectSocket)
      .Method("SendRequest", &NetManager::SendRequest)
      .Method("ReSendRequest", &NetManager::ReSendRequest)
      .Method("SendHTTPRequest", &NetManager::SendHTTPRequest)
      .Method("DisconnectSocket", &NetManager::DisconnectSocket)
      .Method("SocketAlive", &NetManager::SocketAlive)
      .Method("EnqueueNetLog", &NetManager::EnqueueNetLog)
      .Method("ReceiveResponse", &NetManager::ReceiveResponse)
      // Raw received (still complemented) bytes, as the receive worker hands them over.
      .MethodFn("ProcessRawResponse",
                [](NetManager& m, const std::string& bytes) {
                  SocketStream s(static_cast<int>(bytes.size()));
                  s.WriteString(bytes);
                  return m.ProcessRawResponse(s);
                })
      .MethodFn("SocketEventProcess",
                [](NetManager& m, const std::shared_ptr<SocketEvent>& ev) {
                  // A script may pass a null event, which is ignored.
                  if (ev) m.SocketEventProcess(*ev);
                })
      .Method("FakeSend", &NetManager::FakeSend)
      .Method("FakeReceive", &NetManager::FakeReceive)
      .Method("RetryReconnect", &NetManager::RetryReconnect)
      .Method("FinishReconnect", &NetManager::FinishReconnect)
      .Method("FinishConnect", &NetManager::FinishConnect)
      .Method("BackToBeginning", &NetManager::BackToBeginning)
      .Method("ResetHeartBeat", &NetManager::ResetHeartBeat)
      .Field("State", &NetManager::State)
      .Property("IP", &NetManager::IP)
      .Property("ReceivedSN", &NetManager::ReceivedSN)
      .Property("BeforeConnecting", &NetManager::BeforeConnecting, &NetManager::set_BeforeConnecting)
      .Property("GameEntered", &NetManager::GameEntered, &NetManager::set_GameEntered)
      .Property("PeekNeedDisconnect", &NetManager::PeekNeedDisconnect)
      .Property("IsInBackGround", &NetManager::IsInBackGround);
}

}  // namespace Kelmora
