/*
 * Owns one state object per tag in a map, while current_ only points into it.
 */
#include "net/net_fsm.h"

namespace Kelmora {

void NetFSM::AddState(std::unique_ptr<NetState> state) {
  // Read before the move, which leaves state null.
  NET_STATE tag = state->tag();
  states_[tag] = std::move(state);
}

void NetFSM::SetCurrent(NET_STATE tag) {
  auto it = states_.find(tag);
  // A tag that was never added leaves no current state.
  current_ = it == states_.end() ? nullptr : it->second.get();
}

void NetFSM::Fill() {
  AddState(std::make_unique<DisconnectState>());
  AddState(std::make_unique<Reconnecting>());
  AddState(std::make_unique<Normal>());
  AddState(std::make_unique<ReconnectFail>());
  AddState(std::make_unique<NotLogin>());
  SetCurrent(NOTLOGIN);
}

}  // namespace Kelmora
