// Feeds arbitrary bytes to the asset bundle reader (header, index, every payload decoded as the
// kind its entry claims) or to the route-table parser. The first byte chooses: 0 raw bundle bytes,
// 1 a route table, 2 entries (kind, name, payload) that the writer turns into a bundle with valid
// hashes, so the payload decoders are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/route_table.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] % 3 == 1) {
    std::vector<std::string> errors;
    Kelmora::ParseRouteTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             &errors);
    return 0;
  }
  if (data[0] % 3 == 2) {
    // Entries: kind byte, name length byte, name, payload length (2 bytes), payload.
    engine::BundleWriter w;
    for (size_t at = 0; at + 4 <= bytes.size();) {
      auto kind = engine::AssetKind(1 + bytes[at] % 8);
      size_t n = bytes[at + 1];
      if (at + 2 + n + 2 > bytes.size()) break;
      std::string name(bytes.begin() + long(at + 2), bytes.begin() + long(at + 2 + n));
      size_t len = bytes[at + 2 + n] | (bytes[at + 3 + n] << 8);
      at += 4 + n;
      len = std::min(len, bytes.size() - at);
      try {
        w.Add(name, kind, std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + len)));
      } catch (const engine::BundleError&) {
      }
      at += len;
    }
    bytes = w.Serialize();
  }
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), "fuzz", &error);
  if (!bundle) return 0;
  bundle->LoadAllAssets();
  bundle->Unload(true);
  return 0;
}
