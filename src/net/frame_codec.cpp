/*
 * Builds the outgoing frame of a request and cuts incoming ring bytes into responses or heartbeat
 * events. Both directions share one head layout: a four-byte length that counts the whole frame,
 * two single bytes and four shorts. Parsing takes frames one after another until the unread bytes
 * end in a partial frame, which stays in the ring for a later call.
 */
#include "net/frame_codec.h"

#include <string>

#include "net/inflate.h"
#include "net/serial.h"
#include "net/utf8_text.h"

namespace Kelmora {

SocketStream FrameCodec::EncodeRequest(const Request& request) {
  const int n = static_cast<int>(request.Data.size());
  SocketStream s(PACKET_HEAD_LENGTH + n);
  s.WriteInt(PACKET_HEAD_LENGTH + n);
  s.WriteByte(static_cast<uint8_t>(request.Flag));
  s.WriteByte(0);
  s.WriteShort(Serial::Wire(request.MsgIndex));
  s.WriteShort(0);
  s.WriteShort(static_cast<int16_t>(request.MainId));
  s.WriteShort(static_cast<int16_t>(request.SubId));
  s.WriteString(request.Data);
  s.Encode();
  return s;
}

void FrameCodec::ParseFrames(SocketLoopStream& ring, std::vector<ReceivedItem>& out) {
  while (ring.Length() >= 4) {
    const int32_t len = ring.ReadInt();
    if (len < PACKET_HEAD_LENGTH)
      throw FrameError("frame length " + std::to_string(len) + " is below the head length");
    // The ring never holds more than this, so such a frame could never complete.
    if (len > ring.Capacity() - 1)
      throw FrameError("frame length " + std::to_string(len) + " exceeds the receive ring");
    // ReadInt has already taken four bytes, hence the + 4. With 15 bytes unread and a length of
    // 20, 11 remain, 20 > 15 holds, and the length is put back so the next call reads it again.
    if (len > ring.Length() + 4) {
      ring.Revert(4);
      return;
    }
    // The rest of the head: flag (not read by the client), compression, then four shorts.
    uint8_t head[PACKET_HEAD_LENGTH - 4];
    ring.Read(head, sizeof head);
    auto short_at = [&](int i) {
      return static_cast<int16_t>(static_cast<uint16_t>(head[i] | head[i + 1] << 8));
    };
    const uint8_t compression = head[1];
    Response r;
    r.MsgIndex = short_at(2);
    r.ErrCode = short_at(4);
    r.MainId = short_at(6);
    r.SubId = short_at(8);
    std::string body = ring.ReadDataBlock(len - PACKET_HEAD_LENGTH);
    r.Datas = DecodeUtf8(compression == COMPRESSED_BODY ? Inflate(body) : std::move(body));
    if (IsHeartbeat(r.MainId, r.SubId))
      out.emplace_back(std::make_shared<SocketEvent>(SocketEvent::HEARTBEAT));
    else
      out.emplace_back(std::move(r));
  }
}

}  // namespace Kelmora
