#pragma once
// What the connection and its workers need from the network manager. The manager implements
// it; connection tests give their own.
#include <string>

namespace Kelmora {

class SocketStream;

class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  // May be called on any thread.
  virtual void DisconnectSocket(bool isDispathEvent, bool isClearBufResponses, int errorId) = 0;
  // Receive worker: runs the connection's parser; true when the chunk failed.
  virtual bool ProcessRawResponse(SocketStream& stream) = 0;
  // Receive worker: while a disconnect is pending nothing is received.
  virtual bool PeekNeedDisconnect() const = 0;
  // Tick thread, under the records lock.
  virtual void ReceiveResponse(int SN, int ModuleID, int MSGID, int MsgIndex, int ErrCode,
                               const std::string& JsonData) = 0;
  virtual void EnqueueNetLog(const std::string& line) = 0;
};

}  // namespace Kelmora
