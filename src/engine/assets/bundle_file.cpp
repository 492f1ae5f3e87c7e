/*
 * Reads and writes a container of named payloads: a header, an index of fixed-size entries
 * followed by their names, then the aligned payloads. BundleWriter sorts the entries by name hash,
 * kind and name; BundleReader's constructor verifies that order along with sizes and hashes, and
 * Find's binary search relies on it. Payloads stay unread until Read, which checks each against
 * its own hash. Both sides spell out the same field offsets, so a layout change has to be made in
 * both.
 */
#include "engine/assets/bundle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <tuple>
// The library picks the widest vector unit of the machine at run time; payloads are hashed there
// (the same algorithm, so the same values).
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>

namespace engine {
namespace {

constexpr char kMagic[8] = {'K', 'M', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr uint32_t kVersion = 1;
// Name hash 8, offset 8, size 8, payload hash 8, name offset 4, name length 2 and kind 2 make 40
// bytes.
constexpr uint64_t kEntrySize = 40;
constexpr uint64_t kAlign = 16;

// Fields are little-endian, at most 8 bytes wide. Starting from zero leaves the unread high bytes
// clear: the bytes 34 12 read as two give 0x1234.
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, size_t(bytes));
  } else {
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}
void Put(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
// Rounds up to a multiple of 16: 65 becomes 80, and 80 stays 80.
uint64_t AlignUp(uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// The order of the index, which has to match the sort key in BundleWriter::Serialize. The tuple
// views the entry's name, so the entry must outlive it.
auto Key(const BundleEntry& e, uint64_t hash) {
  return std::make_tuple(hash, uint16_t(e.kind), std::string_view(e.name));
}

class FileSource : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The source owns the descriptor from construction on.
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    size_t done = 0;
    while (done < out.size()) {
      // pread takes its own offset and leaves the file position alone, so reads do not disturb
      // each other. It may return fewer bytes than asked for, hence the loop.
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the span was full, which counts as failure just as an
      // error does.
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    // Subtracting after the offset check avoids a sum that could wrap. With 100 bytes, offset 90
    // leaves 10, so a read of 20 is refused.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

const char* AssetKindName(AssetKind k) {
  switch (k) {
    case AssetKind::Template:
      return "template";
    case AssetKind::Scene:
      return "scene";
    case AssetKind::Texture:
      return "texture";
    case AssetKind::Sprite:
      return "sprite";
    case AssetKind::Text:
      return "text";
    case AssetKind::Sound:
      return "sound";
    case AssetKind::Film:
      return "film";
    case AssetKind::Shader:
      return "shader";
    case AssetKind::Manifest:
      return "manifest";
    case AssetKind::Clip:
      return "clip";
    case AssetKind::Controller:
      return "controller";
    case AssetKind::Skeleton:
      return "skeleton";
  }
  return "unknown";
}

// Tries each kind number against AssetKindName, so the two directions cannot disagree. `out` is
// left untouched when no name matches.
bool ParseAssetKind(std::string_view name, AssetKind* out) {
  for (uint16_t k = 1; k <= uint16_t(kLastAssetKind); ++k)
    if (name == AssetKindName(AssetKind(k))) {
      *out = AssetKind(k);
      return true;
    }
  return false;
}

uint64_t HashBytes(std::span<const uint8_t> bytes) {
  // The threshold affects only speed, so it can change without making stored hashes invalid.
  return bytes.size() >= 1024 ? XXH3_64bits_dispatch(bytes.data(), bytes.size())
                              : XXH3_64bits(bytes.data(), bytes.size());
}
uint64_t HashName(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }

std::unique_ptr<ByteSource> ByteSource::OpenFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the file examined is the one that will be read.
  // No FileSource owns the descriptor yet, so the failure path closes it by hand.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, uint64_t(st.st_size));
}

std::unique_ptr<ByteSource> ByteSource::FromBytes(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

BundleReader BundleReader::OpenFile(const std::string& path) {
  std::string error;
  auto src = ByteSource::OpenFile(path, &error);
  if (!src) throw BundleError("Failed to open bundle '" + path + "': " + error);
  return BundleReader(std::move(src), path);
}

BundleReader::BundleReader(std::unique_ptr<ByteSource> source, std::string what)
    : source_(std::move(source)), what_(std::move(what)) {
  auto fail = [&](const std::string& why) {
    throw BundleError("Failed to open bundle '" + what_ + "': " + why);
  };
  const uint64_t file_size = source_->size();
  if (file_size < kHeaderSize) fail("truncated (no complete header)");
  // Header and a small index come in one read.
  const size_t head_size = size_t(std::min<uint64_t>(file_size, 4096));
  std::unique_ptr<uint8_t[]> head_bytes(new uint8_t[head_size]);  // no zeroing: it is read over
  std::span<uint8_t> head(head_bytes.get(), head_size);
  if (!source_->ReadAt(0, head)) fail("cannot read the header");
  if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) fail("not a bundle file");
  const uint8_t* h = head.data();
  // Tested before the header hash, so that a bundle of another version is reported as such and not
  // as damaged.
  if (Get(h + 8, 4) != kVersion) fail("unsupported format version " + std::to_string(Get(h + 8, 4)));
  const uint64_t count = Get(h + 12, 4);
  const uint64_t index_size = Get(h + 16, 8);
  const uint64_t declared_size = Get(h + 24, 8);
  const uint64_t index_hash = Get(h + 32, 8);
  // The hash covers the 40 bytes before it, the index hash included. The sizes read above are used
  // only after this check.
  if (Get(h + 40, 8) != XXH3_64bits(h, 40)) fail("damaged header");
  // These bytes lie outside the header hash, so they are checked directly; the writer leaves them
  // zero.
  for (int i = 48; i < 64; ++i)
    if (h[i] != 0) fail("damaged header");
  if (declared_size != file_size)
    fail(file_size < declared_size
             ? "truncated (" + std::to_string(file_size) + " of " + std::to_string(declared_size) + " bytes)"
             : "unexpected bytes after its end");
  if (count > kMaxEntries) fail("too many entries");
  // Three entries need an index of at least 120 bytes; what lies beyond them is names. This keeps
  // names_size from wrapping below zero and bounds the allocation by the file's size.
  if (index_size < count * kEntrySize || index_size > file_size - kHeaderSize) fail("damaged index size");
  std::vector<uint8_t> index(index_size);
  // An index that fits in the first read is copied from it, which saves a second read.
  if (kHeaderSize + index_size <= head.size()) {
    if (index_size > 0) std::memcpy(index.data(), head.data() + kHeaderSize, index_size);
  } else if (!source_->ReadAt(kHeaderSize, index)) {
    fail("cannot read the index");
  }
  if (XXH3_64bits(index.data(), index.size()) != index_hash) fail("damaged index");

  const uint64_t names_size = index_size - count * kEntrySize;
  const uint8_t* names = index.data() + count * kEntrySize;
  const uint64_t payload_start = AlignUp(kHeaderSize + index_size);
  entries_.reserve(count);
  hashes_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = index.data() + i * kEntrySize;
    BundleEntry entry;
    uint64_t name_hash = Get(e, 8);
    entry.offset = Get(e + 8, 8);
    entry.size = Get(e + 16, 8);
    entry.hash = Get(e + 24, 8);
    uint64_t name_off = Get(e + 32, 4), name_len = Get(e + 36, 2);
    uint16_t kind = uint16_t(Get(e + 38, 2));
    if (kind < 1 || kind > uint16_t(kLastAssetKind))
      fail("entry " + std::to_string(i) + " has an unknown kind");
    entry.kind = AssetKind(kind);
    // The offset is checked before it is subtracted, so the remaining length cannot wrap.
    if (name_len == 0 || name_off > names_size || name_len > names_size - name_off)
      fail("entry " + std::to_string(i) + " has a damaged name");
    entry.name.assign(reinterpret_cast<const char*>(names + name_off), name_len);
    // The index hash covers names and name hashes; a wrong name hash only fails lookups.
    if (entry.offset < payload_start || entry.offset > file_size || entry.size > file_size - entry.offset)
      fail("entry '" + entry.name + "' lies outside the file");
    // The order must be strictly increasing, which also rules out two entries of the same name and
    // kind.
    if (!entries_.empty() && !(Key(entries_.back(), hashes_.back()) < Key(entry, name_hash)))
      fail("index out of order at entry '" + entry.name + "'");
    // The two vectors run in parallel: hashes_[i] belongs to entries_[i], and Find depends on
    // that.
    hashes_.push_back(name_hash);
    entries_.push_back(std::move(entry));
  }
}

// Finds the first equal hash, then walks the run of equal ones and compares names, since different
// names can share a hash. A texture and a sprite of one name sit side by side; without a kind, the
// lower kind number wins.
const BundleEntry* BundleReader::Find(std::string_view name, const AssetKind* kind) const {
  const uint64_t h = HashName(name);
  auto it = std::lower_bound(hashes_.begin(), hashes_.end(), h);
  for (size_t i = size_t(it - hashes_.begin()); i < entries_.size() && hashes_[i] == h; ++i) {
    const BundleEntry& e = entries_[i];
    if (e.name == name && (!kind || e.kind == *kind)) return &e;
  }
  return nullptr;
}

std::vector<uint8_t> BundleReader::Read(const BundleEntry& entry) const {
  // The constructor has checked that offset and size lie within the file, which bounds this
  // allocation.
  std::vector<uint8_t> out(entry.size);
  if (!source_->ReadAt(entry.offset, out))
    throw BundleError("Failed to load '" + entry.name + "' from bundle '" + what_ + "': cannot read it");
  if (HashBytes(out) != entry.hash)
    throw BundleError("Failed to load '" + entry.name + "' from bundle '" + what_ +
                      "': damaged (hash mismatch)");
  return out;
}

void BundleWriter::Add(std::string name, AssetKind kind, std::vector<uint8_t> payload) {
  // The index stores the name's length in two bytes, and the reader refuses empty names.
  if (name.empty() || name.size() > 0xFFFF)
    throw BundleError("a bundle entry needs a name of 1 to 65535 bytes");
  // A duplicate would break the strict order that the reader demands, so it is refused here. The
  // scan is linear in the entries added so far.
  for (const auto& it : items_)
    if (it.name == name && it.kind == kind)
      throw BundleError("two " + std::string(AssetKindName(kind)) + " entries named '" + name + "'");
  items_.push_back({std::move(name), kind, std::move(payload)});
}

std::vector<uint8_t> BundleWriter::Serialize() const {
  std::vector<const Item*> order;
  for (const auto& it : items_) order.push_back(&it);
  auto key = [](const Item* i) {
    return std::make_tuple(HashName(i->name), uint16_t(i->kind), std::string_view(i->name));
  };
  std::sort(order.begin(), order.end(), [&](const Item* a, const Item* b) { return key(a) < key(b); });

  uint64_t names_size = 0;
  for (const Item* i : order) names_size += i->name.size();
  const uint64_t count = order.size();
  const uint64_t index_size = count * kEntrySize + names_size;
  uint64_t at = AlignUp(BundleReader::kHeaderSize + index_size);
  std::vector<uint64_t> offsets;
  for (const Item* i : order) {
    // Payloads of 5 and 20 bytes starting at 112 land at 112 and 128.
    offsets.push_back(at);
    at = AlignUp(at + i->payload.size());
  }
  // The file ends with the last payload, without padding: in that example at 148. The reader
  // compares the size exactly.
  const uint64_t file_size =
      order.empty() ? BundleReader::kHeaderSize + index_size : offsets.back() + order.back()->payload.size();
  // Zero filling provides the padding between payloads and the zero bytes the reader expects at
  // the header's end.
  std::vector<uint8_t> out(file_size, 0);
  uint64_t name_at = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const Item* i = order[k];
    size_t e = size_t(BundleReader::kHeaderSize + k * kEntrySize);
    Put(out, e, HashName(i->name), 8);
    Put(out, e + 8, offsets[k], 8);
    Put(out, e + 16, i->payload.size(), 8);
    Put(out, e + 24, HashBytes(i->payload), 8);
    // Relative to the start of the names, not of the file.
    Put(out, e + 32, name_at, 4);
    Put(out, e + 36, i->name.size(), 2);
    Put(out, e + 38, uint16_t(i->kind), 2);
    std::memcpy(out.data() + BundleReader::kHeaderSize + count * kEntrySize + name_at, i->name.data(),
                i->name.size());
    name_at += i->name.size();
    if (!i->payload.empty()) std::memcpy(out.data() + offsets[k], i->payload.data(), i->payload.size());
  }
  // The header last: it covers the finished index.
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put(out, 8, kVersion, 4);
  Put(out, 12, count, 4);
  Put(out, 16, index_size, 8);
  Put(out, 24, file_size, 8);
  // The index hash has to be in place before the header hash on the next line, which covers it.
  Put(out, 32, XXH3_64bits(out.data() + BundleReader::kHeaderSize, index_size), 8);
  Put(out, 40, XXH3_64bits(out.data(), 40), 8);
  return out;
}

}  // namespace engine
