#pragma once
// The client's side of the frame: requests out, responses in.
#include <functional>
#include <stdexcept>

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

  // Reads every complete frame from the ring's unread (already complemented back) bytes, in
  // order, and leaves an incomplete one for later. Throws FrameError for a length that no frame
  // can have and InflateError for a compressed body that does not inflate.
  using Sink = std::function<void(ReceivedItem)>;
  static void ParseFrames(SocketLoopStream& ring, const Sink& sink);
};

}  // namespace Kelmora
