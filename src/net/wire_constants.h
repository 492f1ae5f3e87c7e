#pragma once
// Facts of the game-server frame that every side of the connection shares.
#include <cstdint>

namespace Kelmora {

inline constexpr int PACKET_HEAD_LENGTH = 14;
// Ring size: one slot stays free, so at most STREAM_BUF_LEN - 1 unread bytes.
inline constexpr int STREAM_BUF_LEN = 12289;
inline constexpr int RECEIVE_CHUNK_LEN = 4096;
inline constexpr int REQUEST_FLAG = 4;
inline constexpr int COMPRESSED_BODY = 1;
inline constexpr int HEARTBEAT_MAIN_ID = 0;
inline constexpr int HEARTBEAT_SUB_ID = 10;
inline constexpr int MSG_LOGIN = 1001;
inline constexpr int MSG_LOGIN_AGAIN = 1004;

// Login messages go out before the game is entered and are never kept for resending.
inline bool IsLoginMSG(int msg_id) { return msg_id == MSG_LOGIN || msg_id == MSG_LOGIN_AGAIN; }

inline bool IsHeartbeat(int main_id, int sub_id) {
  return main_id == HEARTBEAT_MAIN_ID && sub_id == HEARTBEAT_SUB_ID;
}

}  // namespace Kelmora
