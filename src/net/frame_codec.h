#pragma once
// The client's side of the frame: requests out, responses in.
#include <stdexcept>
#include <vector>

#include "net/received_item.h"
#include "net/request.h"
#include "net/socket_loop_stream.h"
#include "net/socket_stream.h"

namespace Kelmora {

class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FrameCodec {
  // The complemented frame of a request, exactly 14 + body bytes long.
  static SocketStream EncodeRequest(const Request& request);

  // Appends to `out`, in order, one item per complete frame in the ring's unread (already
  // complemented back) bytes, and leaves an incomplete one for later. Throws FrameError for a
  // length that no frame can have and InflateError for a compressed body that does not inflate;
  // the items of the frames before the bad one are in `out` then.
  static void ParseFrames(SocketLoopStream& ring, std::vector<ReceivedItem>& out);
};

}  // namespace Kelmora
