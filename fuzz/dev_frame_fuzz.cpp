// The development server's request reader, fed what a client (or anything else on the port)
// sends: arbitrary bytes in arbitrary chunks give frames or a ProtocolError, never a crash or a
// frame longer than the limit; a legal stream built from the same bytes comes out whole, in
// order, however it is cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devserver/server_frame.h"
#include "fuzz_input.h"

namespace {

using fuzzsupport::Broken;

// Cuts `wire` into chunks of 1 to 64 bytes chosen by `cut`, reading frames after each chunk.
std::vector<devserver::ServerFrame> Read(const std::string& wire, uint32_t cut, bool* refused) {
  devserver::RequestReader reader;
  std::vector<devserver::ServerFrame> frames;
  *refused = false;
  for (size_t at = 0; at < wire.size();) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (cut >> 8) % 64, wire.size() - at);
    reader.Append(wire.data() + at, n);
    at += n;
    try {
      while (auto f = reader.Next()) {
        if (f->body.size() + 14 > size_t(devserver::RequestReader::kMaxFrame))
          Broken("a frame over the limit");
        frames.push_back(std::move(*f));
      }
    } catch (const devserver::ProtocolError&) {
      *refused = true;
      return frames;
    }
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool refused = false;
  Read(std::string(reinterpret_cast<const char*>(data), size), data[0], &refused);

  // Legal frames: header values and bodies from the input (bodies up to 300 bytes).
  std::vector<devserver::ServerFrame> sent;
  std::string wire;
  for (size_t at = 1; at + 9 <= size && sent.size() < 32;) {
    devserver::ServerFrame f;
    f.flag = data[at];
    f.serial = static_cast<int16_t>(data[at + 1] | data[at + 2] << 8);
    f.code = static_cast<int16_t>(data[at + 3] | data[at + 4] << 8);
    f.module = static_cast<int16_t>(data[at + 5]);
    f.message = static_cast<int16_t>(data[at + 6] << 8);
    const size_t len = (data[at + 7] | data[at + 8] << 8) % 301;
    at += 9;
    const size_t take = std::min(len, size - at);
    f.body.assign(reinterpret_cast<const char*>(data + at), take);
    at += take;
    wire += devserver::EncodeResponse(f, -1);
    sent.push_back(std::move(f));
  }
  const auto got = Read(wire, data[0] * 7u, &refused);
  if (refused || got.size() != sent.size()) Broken("legal frames were refused or lost");
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& a = got[i];
    const auto& b = sent[i];
    if (a.flag != b.flag || a.compression != 0 || a.serial != b.serial || a.code != b.code ||
        a.module != b.module || a.message != b.message || a.body != b.body)
      Broken("frame " + std::to_string(i) + " came out changed");
  }
  return 0;
}
