/*
 * Decides which event types mean a lost or failed connection, and publishes the event class to the
 * engine's reflection. Reflect registers the readable members first, then the type names, the
 * integer codes and the text codes, so users of the reflected class can refer to them by name.
 */
#include "net/socket_event.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(SocketEvent, "Kelmora.SocketEvent")

bool SocketEvent::IsDisconnectType(const std::string& type) {
  // CONNECT and HEARTBEAT are the two declared types that give false. The left side is a
  // std::string, so the text is compared, not the pointer.
  return type == DISCONNECT || type == CONNECT_FAIL || type == SEND_ERROR || type == RE_CONECT_FAIL;
}

bool SocketEvent::IsDisconnect() const { return IsDisconnectType(_type); }

void SocketEvent::Reflect(engine::ClassBuilder<SocketEvent>& c) {
  c.Property("event_type", &SocketEvent::event_type)
      .Field("errorCodeId", &SocketEvent::errorCodeId)
      .Field("param", &SocketEvent::param)
      .Method("IsDisconnect", &SocketEvent::IsDisconnect);
  // Each type is registered under its own text, so constant name and value are the same string.
  for (const char* name : {CONNECT, CONNECT_FAIL, RE_CONECT_FAIL, DISCONNECT, SEND_ERROR, HEARTBEAT})
    c.Constant(name, name);
  // The names are typed out by hand; a code added to the class needs its own row here to be
  // visible through reflection.
  const std::pair<const char*, int32_t> codes[] = {
      {"SOCKET_ERROR_CONNECT_CHECK", SOCKET_ERROR_CONNECT_CHECK},
      {"SOCKET_ERROR_RESPONSE_ERROR", SOCKET_ERROR_RESPONSE_ERROR},
      {"SOCKET_ERROR_SEND_ERROR", SOCKET_ERROR_SEND_ERROR},
      {"SOCKET_ERROR_RECEIVE_UNCATCH_ERROR", SOCKET_ERROR_RECEIVE_UNCATCH_ERROR},
      {"SOCKET_ERROR_CHECK_SOCKET_RESPONSE", SOCKET_ERROR_CHECK_SOCKET_RESPONSE},
      {"SOCKET_ERROR_LONG_TIME_NO_RECEIVE", SOCKET_ERROR_LONG_TIME_NO_RECEIVE},
      {"SOCKET_ERROR_SYSTEM_DISCONNECT", SOCKET_ERROR_SYSTEM_DISCONNECT},
      {"SOCKET_SEND_LENGTH_NOT_FIT", SOCKET_SEND_LENGTH_NOT_FIT},
      {"SOCKET_CONNECT_GET_DNS_FAIL", SOCKET_CONNECT_GET_DNS_FAIL},
      {"SOCKET_BACK_TYPE_TIME_OUT", SOCKET_BACK_TYPE_TIME_OUT},
      {"SOCKET_SEND_CHECK_STOP", SOCKET_SEND_CHECK_STOP},
      {"SOCKET_THREAD_ERROR", SOCKET_THREAD_ERROR},
      {"SOCKET_RECEIVE_ZERO_LENGTH", SOCKET_RECEIVE_ZERO_LENGTH},
      {"SOCKET_SEND_THREAD_ERROR", SOCKET_SEND_THREAD_ERROR},
      {"SOCKET_RECEIVE_THREAD_ERROR", SOCKET_RECEIVE_THREAD_ERROR},
  };
  for (const auto& [name, value] : codes) c.Constant(name, value);
  // These values are strings, so they cannot join the integer table above.
  c.Constant("HTTP_TIME_OUT_ERROR_VERSION_TIME", HTTP_TIME_OUT_ERROR_VERSION_TIME)
      .Constant("HTTP_NET_DNS_ERROR_VERSION_TIME", HTTP_NET_DNS_ERROR_VERSION_TIME)
      .Constant("HTTP_NET_DNS_ERROR_VERSION_TXT", HTTP_NET_DNS_ERROR_VERSION_TXT)
      .Constant("HTTP_NEW_DNS_ERROR_CSVERSION_TIME", HTTP_NEW_DNS_ERROR_CSVERSION_TIME);
}

}  // namespace Kelmora
