#pragma once
// The asset bundle file: a 64-byte header, an index of fixed-size entries and their names, then the
// payloads (each aligned to 16 bytes). Opening a bundle reads the header and the index only;
// loading one asset reads only its payload and checks its hash. Everything read is untrusted:
// every size and offset is bounded and a mismatch is refused with an error naming the file.
// The byte layout is in docs/formats.md.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AssetKind : uint16_t {
  Template = 1,     // a scene-object tree (JSON)
  Scene = 2,        // a scene (JSON)
  Texture = 3,      // PNG or JPEG bytes
  Sprite = 4,       // a rectangle of a texture (JSON)
  Text = 5,         // UTF-8 text or raw bytes
  Sound = 6,        // opaque payload
  Film = 7,         // opaque payload
  Manifest = 8,     // the dependency manifest of the index bundle (JSON)
  Shader = 9,       // a shader file (docs/formats.md, "Shaders")
  Clip = 10,        // an animation clip (JSON, docs/formats.md, "Animation clips")
  Controller = 11,  // an animator controller (JSON)
  Skeleton = 12,    // skeleton JSON, its atlas text and references to its page textures (JSON)
};
inline constexpr AssetKind kLastAssetKind = AssetKind::Skeleton;
const char* AssetKindName(AssetKind k);
// "template", "texture", ...; false for an unknown name.
bool ParseAssetKind(std::string_view name, AssetKind* out);

class BundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the bytes of a bundle come from: a file read with positioned reads, or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly out.size() bytes at offset; false on a short or failed read.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;
  static std::unique_ptr<ByteSource> OpenFile(const std::string& path, std::string* error);
  static std::unique_ptr<ByteSource> FromBytes(std::vector<uint8_t> bytes);
};

struct BundleEntry {
  std::string name;
  AssetKind kind{};
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t hash = 0;
};

class BundleReader {
 public:
  static constexpr uint64_t kHeaderSize = 64;
  static constexpr uint32_t kMaxEntries = 1u << 20;

  // Reads and checks the header and the index. Throws BundleError naming `what`.
  BundleReader(std::unique_ptr<ByteSource> source, std::string what);
  static BundleReader OpenFile(const std::string& path);

  const std::string& what() const { return what_; }
  const std::vector<BundleEntry>& entries() const { return entries_; }
  // The entry of that name (and kind, unless kind is null), or null.
  const BundleEntry* Find(std::string_view name, const AssetKind* kind = nullptr) const;
  // The payload, hash-checked. Throws BundleError naming the file and the asset.
  std::vector<uint8_t> Read(const BundleEntry& entry) const;

 private:
  std::unique_ptr<ByteSource> source_;
  std::string what_;
  std::vector<BundleEntry> entries_;  // sorted by (name hash, kind, name)
  std::vector<uint64_t> hashes_;
};

class BundleWriter {
 public:
  // Throws BundleError when (name, kind) was already added or the name is empty.
  void Add(std::string name, AssetKind kind, std::vector<uint8_t> payload);
  // Byte-identical output for the same entries, whatever order they were added in.
  std::vector<uint8_t> Serialize() const;

 private:
  struct Item {
    std::string name;
    AssetKind kind;
    std::vector<uint8_t> payload;
  };
  std::vector<Item> items_;
};

uint64_t HashBytes(std::span<const uint8_t> bytes);
uint64_t HashName(std::string_view name);

}  // namespace engine
