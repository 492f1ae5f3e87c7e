#pragma once
// The update plan: the local and the remote manifests parsed in line order, and per kind of
// content the entries to add, replace and delete. The comparison is textual: a bundle changed
// when its CRC text differs, a script when its MD5 text differs.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kelmora {

enum class FileState : int32_t { Stay = 0, Delete = 1, Add = 2, Replace = 3 };
const char* FileStateName(FileState s);

struct FileMD5 {
  std::string key;
  std::string md5;
  FileState state = FileState::Stay;
  FileMD5() = default;
  FileMD5(std::string k, std::string m, FileState s) : key(std::move(k)), md5(std::move(m)), state(s) {}
};

struct BundleCRC {
  std::string key;
  std::string crc;
  float size = 0;  // kilobytes
  std::string fmd5;
  // Replace records: the local manifest's MD5, before the plan took the remote one.
  std::string installed_fmd5;
  FileState state = FileState::Stay;
  BundleCRC() = default;
  // Throws ManifestError when the size text is not a decimal number.
  BundleCRC(std::string k, std::string c, std::string md5, std::string_view size_text, FileState s);
  std::string ToString() const;
};

// A manifest or route table that breaks the field rules, or names a file outside its folder:
// the whole file is unusable.
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A map that enumerates its entries in insertion order.
template <typename V>
class OrderedMap {
 public:
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  V* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
  }
  // False when the key is already present (nothing changes).
  bool insert(const std::string& key, V v) {
    if (!index_.emplace(key, entries_.size()).second) return false;
    entries_.push_back(std::move(v));
    return true;
  }
  size_t size() const { return entries_.size(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<V> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// Non-empty lines with "\r" removed.
std::vector<std::string> ManifestLines(std::string_view raw);
// The pieces between separators (an empty text is one empty piece).
std::vector<std::string> Split(const std::string& text, char separator);
inline std::vector<std::string> SplitFields(const std::string& line) { return Split(line, '|'); }

// Script manifest: lines of exactly two fields. Throws ManifestError for a duplicate key or a
// key that is not "/lua/" followed by a contained path.
OrderedMap<FileMD5> OrganizeMD5(std::string_view raw);
// Bundle manifest: every line needs at least four fields; throws ManifestError (naming the line)
// for a short line, a duplicate key, an unparsable size or a key outside "AssetBundles".
OrderedMap<BundleCRC> OrganizeCRC(std::string_view raw);
// Route table: throws ManifestError for the first entry the route reader would leave out (a
// duplicate route, a flag that is not an integer, a name that climbs out of its folder).
void ValidateRouteTable(std::string_view raw);

enum class ManifestKind { Bundles, Scripts, Routes };
// "BundleCRC.txt", "files.txt" or "PathMatcher.txt".
const char* ManifestName(ManifestKind kind);
// The entries a manifest lists under the rules of its kind; throws ManifestError as the parser of
// that kind does.
size_t ManifestEntries(ManifestKind kind, std::string_view raw);

struct UpdateAbstract {
  OrderedMap<BundleCRC> local_bundle_abs;
  OrderedMap<BundleCRC> remote_bundle_abs;
  std::map<FileState, std::vector<BundleCRC>> bundle_records;
  OrderedMap<FileMD5> local_file_abs;
  OrderedMap<FileMD5> remote_file_abs;
  std::map<FileState, std::vector<FileMD5>> file_records;

  UpdateAbstract();
  // Both parse before anything changes, so a refused manifest leaves the plan as it was.
  void BundleCompare(std::string_view local, std::string_view remote);
  void LuaFileCompare(std::string_view local, std::string_view remote);
  // Empties the six lists.
  void ClearRecords();
  bool HasBundleDownloads() const;
  bool HasScriptDownloads() const;
};

}  // namespace Kelmora
