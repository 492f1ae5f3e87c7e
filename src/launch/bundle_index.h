#pragma once
// The index files of a bundle folder ("AssetBundles" and "AssetBundles.manifest"): the record of
// their digests that a signed update carries, and the check that a downloaded one is an index at
// all. The bundle manifest has no line for them, so without a signature the check is all there is.
#include <cstdint>
#include <string>
#include <vector>

namespace Kelmora {

inline constexpr const char* kIndexBundle = "AssetBundles";
inline constexpr const char* kIndexManifest = "AssetBundles.manifest";
// Beside the bundle manifest in a signed version folder, with its own ".sig".
inline constexpr const char* kBundleIndexFile = "BundleIndex.txt";

struct IndexFileDigest {
  std::string name;  // kIndexBundle or kIndexManifest
  int64_t size = 0;  // bytes
  std::string md5;
};

// One line per file, "name|size in bytes|md5\n".
std::string BundleIndexText(const std::vector<IndexFileDigest>& files);
// Both files' digests, in the order kIndexBundle, kIndexManifest. Throws ManifestError naming the
// line for a malformed text or one that lacks either file.
std::vector<IndexFileDigest> ParseBundleIndex(const std::string& text);

// "" when the file is an index of that name that our bundle reader opens and whose dependency
// names all stay inside the bundle folder; otherwise why not. Safe on any thread.
std::string CheckIndexFile(const std::string& name, const std::string& path);

}  // namespace Kelmora
