#pragma once
// A registry of connection states keyed by NET_STATE. The supervisor's flags decide everything;
// the registry is kept for the scripts' sake and carries no behaviour.
#include <map>
#include <memory>

namespace Kelmora {

enum NET_STATE { DISCONNECT = 0, NORMAL = 1, RECONNECTING = 2, RECONNECTFAIL = 3, NOTLOGIN = 4 };

class NetState {
 public:
  explicit NetState(NET_STATE tag) : tag_(tag) {}
  virtual ~NetState() = default;
  virtual void Enter() {}
  virtual void Check() {}
  virtual void Leave() {}
  NET_STATE tag() const { return tag_; }

 private:
  NET_STATE tag_;
};

class DisconnectState : public NetState {
 public:
  DisconnectState() : NetState(DISCONNECT) {}
};
class Reconnecting : public NetState {
 public:
  Reconnecting() : NetState(RECONNECTING) {}
};
class Normal : public NetState {
 public:
  Normal() : NetState(NORMAL) {}
};
class ReconnectFail : public NetState {
 public:
  ReconnectFail() : NetState(RECONNECTFAIL) {}
};
class NotLogin : public NetState {
 public:
  NotLogin() : NetState(NOTLOGIN) {}
};

class NetFSM {
 public:
  void AddState(std::unique_ptr<NetState> state);
  void SetCurrent(NET_STATE tag);
  // Changes nothing.
  void Transist(NET_STATE) {}
  NetState* current() const { return current_; }
  size_t size() const { return states_.size(); }
  // The five states in their order, NotLogin current.
  void Fill();

 private:
  std::map<NET_STATE, std::unique_ptr<NetState>> states_;
  NetState* current_ = nullptr;
};

}  // namespace Kelmora
