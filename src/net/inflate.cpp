#include "net/inflate.h"

#include <zlib.h>

#include <memory>

namespace Kelmora {

std::string Inflate(std::string_view compressed) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw InflateError("zlib: inflateInit failed");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[8192];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      if (rc == Z_BUF_ERROR && zs.avail_in == 0) throw InflateError("zlib: stream ends early");
      throw InflateError(std::string("zlib: ") + (zs.msg ? zs.msg : "corrupt stream"));
    }
    size_t produced = sizeof chunk - zs.avail_out;
    if (out.size() + produced > kMaxInflatedBody) throw InflateError("zlib: inflated body too large");
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) throw InflateError("zlib: stream ends early");
  }
  return out;
}

}  // namespace Kelmora
