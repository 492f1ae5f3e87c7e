#pragma once
// The bundle builder: a content folder in, the bundles, the index bundle "AssetBundles" with its
// dependency manifest and the route table "PathMatcher.txt" out. The content folder's layout and
// every file format are in docs/formats.md. The same content always gives byte-identical output.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/route_table.h"
#include "engine/assets/assets.h"

namespace pack {

// A content mistake: names the file and the entry at fault. Nothing is written.
class ContentError : public std::runtime_error {
 public:
  ContentError(const std::string& file, const std::string& message)
      : std::runtime_error("content error in '" + file + "': " + message), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

inline constexpr const char* kAssignmentFile = "bundles.txt";
inline constexpr const char* kIndexBundle = "AssetBundles";
inline constexpr const char* kManifestAsset = "AssetBundleManifest";

struct BuiltBundle {
  std::string name;                 // key relative to "AssetBundles/"
  bool packaged = false;            // package flag 1: also shipped in the package
  std::vector<uint8_t> bytes;       // the bundle file
  std::vector<std::string> routes;  // routes it serves
};

// Everything a build produces, checked and held in memory before anything is written.
struct BundleSet {
  std::vector<BuiltBundle> bundles;  // sorted by name, without the index bundle
  std::map<std::string, engine::AssetBundleManifest::Deps> dependencies;  // the manifest's content
  std::vector<Kelmora::RouteLine> routes;
  std::vector<uint8_t> index_bundle;  // "AssetBundles" holding "AssetBundleManifest"

  // "PathMatcher.txt"
  std::string RouteTable() const;
};

// Reads and checks the whole content folder. Throws ContentError.
BundleSet PlanBundles(const std::string& content_dir);

// Writes out_dir/AssetBundles/<bundle> for each bundle, out_dir/AssetBundles/AssetBundles,
// out_dir/AssetBundles/AssetBundles.manifest and out_dir/PathMatcher.txt. Each file replaces the
// old one only once complete. Throws std::runtime_error on a failed write.
void WriteBundles(const BundleSet& set, const std::string& out_dir);

// PlanBundles, then WriteBundles, and the content's films copied beside the bundles (CopyMovies).
BundleSet BuildBundles(const std::string& content_dir, const std::string& out_dir);

// Replaces `path` with `bytes` through a temporary file in the same folder.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace pack
