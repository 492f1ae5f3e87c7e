#pragma once
#include <variant>

#include "net/locked_queue.h"
#include "net/response.h"
#include "net/socket_event.h"

namespace Kelmora {

// What travels through the connection's hand-over queue: a message or a connection event.
using ReceivedItem = std::variant<Response, SocketEventPtr>;

// What an item costs while it waits: its body and its place in the queue.
struct WeighReceived {
  static constexpr size_t kItemBytes = sizeof(ReceivedItem) + 32;
  size_t operator()(const ReceivedItem& item) const {
    const auto* r = std::get_if<Response>(&item);
    return kItemBytes + (r ? r->Datas.size() : 0);
  }
};

using ReceivedQueue = LockedQueue<ReceivedItem, WeighReceived>;

}  // namespace Kelmora
