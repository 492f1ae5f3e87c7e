/*
 * Describes one connection change as a text type, an integer code and an optional engine value.
 * The connection creates events through the two-argument constructor and shares them by pointer;
 * the dispatching side reads the type to choose its reaction.
 */
#pragma once
// A connection event and the codes that travel with it. Events pass through the connection's
// hand-over queue to the supervisor's dispatch.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace Kelmora {

// Has no lock of its own, so fields are filled in before the event is queued and another thread
// can see it.
class SocketEvent : public engine::Object {
  ENGINE_OBJECT(SocketEvent, engine::Object)

 public:
  // These are plain character pointers: compare them with a std::string such as _type, since ==
  // between two pointers compares addresses.
  static constexpr const char* CONNECT = "CONNECT";
  static constexpr const char* CONNECT_FAIL = "CONNECT_FAIL";
  static constexpr const char* RE_CONECT_FAIL = "RE_CONECT_FAIL";
  static constexpr const char* DISCONNECT = "DISCONNECT";
  static constexpr const char* SEND_ERROR = "SEND_ERROR";
  static constexpr const char* HEARTBEAT = "HEARTBEAT";

  // The connection's own codes are all negative, which keeps them apart in errorCodeId from the
  // positive codes a SocketError carries; 0 is the default.
  static constexpr int32_t SOCKET_ERROR_CONNECT_CHECK = -1001;
  static constexpr int32_t SOCKET_ERROR_RESPONSE_ERROR = -1002;
  static constexpr int32_t SOCKET_ERROR_SEND_ERROR = -1003;
  static constexpr int32_t SOCKET_ERROR_RECEIVE_UNCATCH_ERROR = -1004;
  static constexpr int32_t SOCKET_ERROR_CHECK_SOCKET_RESPONSE = -1005;
  static constexpr int32_t SOCKET_ERROR_LONG_TIME_NO_RECEIVE = -1006;
  static constexpr int32_t SOCKET_ERROR_SYSTEM_DISCONNECT = -1007;
  static constexpr int32_t SOCKET_SEND_LENGTH_NOT_FIT = -1008;
  static constexpr int32_t SOCKET_CONNECT_GET_DNS_FAIL = -1009;
  // The numbering moves from -1009 to -10010, not to -1010. Reflect publishes these values, so
  // renumbering changes what its users see.
  static constexpr int32_t SOCKET_BACK_TYPE_TIME_OUT = -10010;
  static constexpr int32_t SOCKET_SEND_CHECK_STOP = -10011;
  static constexpr int32_t SOCKET_THREAD_ERROR = -10012;
  static constexpr int32_t SOCKET_RECEIVE_ZERO_LENGTH = -10013;
  static constexpr int32_t SOCKET_SEND_THREAD_ERROR = -10000;
  static constexpr int32_t SOCKET_RECEIVE_THREAD_ERROR = -20000;

  // Text, unlike the codes above, so these do not fit errorCodeId.
  static constexpr const char* HTTP_TIME_OUT_ERROR_VERSION_TIME = "-9";
  static constexpr const char* HTTP_NET_DNS_ERROR_VERSION_TIME = "-10";
  static constexpr const char* HTTP_NET_DNS_ERROR_VERSION_TXT = "-11";
  static constexpr const char* HTTP_NEW_DNS_ERROR_CSVERSION_TIME = "-12";

  SocketEvent() = default;
  explicit SocketEvent(std::string type, int32_t error_code = 0)
      : _type(std::move(type)), errorCodeId(error_code) {}

  const std::string& event_type() const { return _type; }
  // True for the events after which the connection is down.
  bool IsDisconnect() const;
  // Static, so a type can be tested by its text without an event object.
  static bool IsDisconnectType(const std::string& type);

  std::string _type;
  int32_t errorCodeId = 0;
  engine::Value param;
  // Wall-clock milliseconds when the receive worker read a heartbeat (0: not stamped).
  int64_t received_at = 0;

  static void Reflect(engine::ClassBuilder<SocketEvent>& c);
};

using SocketEventPtr = std::shared_ptr<SocketEvent>;

}  // namespace Kelmora
