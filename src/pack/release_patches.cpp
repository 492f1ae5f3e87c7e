/*
 * Compares each built bundle with the same-named file in the earlier folders and writes a binary
 * patch wherever that saves bytes. PreviousBundleFolder turns a location the user gave into a
 * folder that directly holds AssetBundles; WriteBundlePatches expects folders of that form. MD5
 * sums tell contents apart and go into the returned entries, next to the patch's own size and sum.
 */
#include "pack/release_patches.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "files/binary_patch.h"
#include "files/md5_stream.h"
#include "pack/release_builder.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& p, std::vector<uint8_t>* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// A folder that holds AssetBundles itself is taken before the update tree is tried. In a tree, the
// first line of version.txt names the folder: "1.0.1" becomes 1_0_1, which must contain
// AssetBundles, or the call throws.
fs::path PreviousBundleFolder(const fs::path& location) {
  if (fs::is_directory(location / "AssetBundles")) return location;
  if (fs::is_directory(location / "StreamingAssets" / "AssetBundles")) return location / "StreamingAssets";
  const fs::path root = location / kUpdatePath;
  std::ifstream version(root / "version.txt");
  std::string v;
  if (version && std::getline(version, v) && !v.empty()) {
    std::replace(v.begin(), v.end(), '.', '_');
    if (fs::is_directory(root / v / "AssetBundles")) return root / v;
  }
  throw ContentError(location.string(),
                     "--previous names neither an update tree, a version folder of one, nor a package");
}

std::vector<Kelmora::BundlePatch> WriteBundlePatches(const BundleSet& set,
                                                     const std::vector<fs::path>& previous,
                                                     const fs::path& version_dir) {
  std::vector<Kelmora::BundlePatch> out;
  for (const BuiltBundle& b : set.bundles) {
    const std::string target_md5 = Kelmora::Md5Stream::Of(b.bytes.data(), b.bytes.size());
    std::set<std::string> bases;
    for (const fs::path& folder : previous) {
      std::vector<uint8_t> base;
      if (!ReadFile(folder / "AssetBundles" / b.name, &base)) continue;  // new in this version
      const std::string base_md5 = Kelmora::Md5Stream::Of(base.data(), base.size());
      // Two earlier versions with identical bytes of a bundle need one patch between them, and a
      // bundle that did not change needs none.
      if (base_md5 == target_md5 || !bases.insert(base_md5).second) continue;
      std::vector<uint8_t> patch = Kelmora::MakeBinaryPatch(base, b.bytes);
      if (patch.size() >= b.bytes.size()) continue;  // no cheaper than the bundle itself
      Kelmora::BundlePatch entry{b.name, base_md5, target_md5, static_cast<int64_t>(patch.size()),
                                 Kelmora::Md5Stream::Of(patch.data(), patch.size())};
      const fs::path file = version_dir / entry.Path();
      // The entry's path may lead through folders not made yet, so they must exist before the
      // write.
      fs::create_directories(file.parent_path());
      WriteFileAtomically(file.string(), patch);
      out.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace pack
