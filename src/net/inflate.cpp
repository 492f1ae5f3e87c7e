/*
 * Inflates a zlib body in one call, with a limit on the output size. Inflate keeps an Inflater for
 * each calling thread, and Run resets its zlib state, feeds it the input and grows the output
 * string until the stream ends. Failures leave as InflateError, so a caller gets a whole body or
 * none.
 */
#include "net/inflate.h"

#include <zlib.h>

#include <algorithm>

#include "engine/core/log.h"

namespace Kelmora {
namespace {

// One inflater per thread (the receive worker), reset for every body: starting a fresh one per
// frame costs as much as inflating a small body.
class Inflater {
 public:
  Inflater() {
    if (inflateInit(&z_) != Z_OK) throw InflateError("Failed to start a zlib inflater.");
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  std::string Run(std::string_view in) {
    // Also clears what a previous Run left behind when it threw halfway through a stream.
    inflateReset(&z_);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    // Text bodies inflate to several times their size; the string grows by doubling from there.
    std::string out(std::min(kMaxInflatedBody, std::max<size_t>(256, in.size() * 8)), '\0');
    size_t produced = 0;
    for (;;) {
      if (produced == out.size()) {
        // A full buffer at the limit with the stream still open means the body is too large.
        if (out.size() >= kMaxInflatedBody)
          throw InflateError("Failed to inflate: the inflated data is larger than allowed.");
        out.resize(std::min(kMaxInflatedBody, out.size() * 2));
      }
      // Set again on each pass, because resize may have moved the string's storage.
      z_.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      z_.avail_out = static_cast<uInt>(out.size() - produced);
      const int ret = inflate(&z_, Z_NO_FLUSH);
      produced = out.size() - z_.avail_out;
      if (ret == Z_STREAM_END) {
        if (z_.avail_in > 0)
          throw InflateError("Failed to inflate: data follows the end of the zlib stream.");
        out.resize(produced);
        return out;
      }
      if (ret == Z_NEED_DICT) throw InflateError("Failed to inflate: the stream needs a preset dictionary.");
      // Z_BUF_ERROR with a full output buffer only asks for more room, so the loop goes on and
      // grows it.
      if (ret == Z_BUF_ERROR && z_.avail_in == 0 && z_.avail_out > 0)
        throw InflateError("Failed to inflate: the zlib stream is incomplete.");
      if (ret != Z_OK && ret != Z_BUF_ERROR)
        throw InflateError(std::string("Failed to inflate: ") + (z_.msg ? z_.msg : zError(ret)) + ".");
      // Input used up with output room left means that zlib has nothing more to give, so the
      // stream was cut short.
      if (z_.avail_in == 0 && z_.avail_out > 0)
        throw InflateError("Failed to inflate: the zlib stream is incomplete.");
    }
  }

 private:
  z_stream z_{};
};

}  // namespace

std::string Inflate(std::string_view compressed) {
  thread_local Inflater inflater;
  std::string text = inflater.Run(compressed);
  engine::Log::InfoF("Decompress {} => {}", compressed.size(), text.size());
  return text;
}

}  // namespace Kelmora
