#pragma once
// The bundle patch list of an update version ("BundlePatches.txt" beside "BundleCRC.txt"): per
// changed bundle and earlier version of it, a binary patch from that version's bytes to the new
// ones. A client whose installed bundle is a patch's base fetches the patch instead of the whole
// file; anything that does not work out falls back to the whole file. Format in docs/formats.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launch/thread_http.h"

namespace Kelmora {

inline constexpr const char* kBundlePatchesFile = "BundlePatches.txt";
inline constexpr const char* kBundlePatchFolder = "BundlePatches";

struct BundlePatch {
  std::string bundle;      // the bundle manifest's key
  std::string base_md5;    // MD5 of the bytes the patch applies to
  std::string target_md5;  // MD5 of what it makes: the bundle manifest's
  int64_t bytes = 0;       // size of the patch file
  std::string patch_md5;
  // The patch file under the version folder: "BundlePatches/<bundle>.<base_md5>.patch".
  std::string Path() const;
};

// Throws ManifestError naming the line for a line that is not of the format, a bundle name that
// climbs out of its folder, a digest that is not 32 lowercase hex digits, or a repeated
// (bundle, base) pair.
std::vector<BundlePatch> ParseBundlePatches(std::string_view text);
std::string BundlePatchesText(const std::vector<BundlePatch>& patches);
// The patch of `bundle` from `base_md5` to `target_md5`, or null.
const BundlePatch* FindBundlePatch(const std::vector<BundlePatch>& patches, const std::string& bundle,
                                   const std::string& base_md5, const std::string& target_md5);

// Turns a downloaded patch (in place, on the transfer's thread) into the bundle it makes, from the
// installed bundle at `base_location` (a plain path, "file://" or a package location); refuses a
// result that is not the target (a base that is not the patch's makes one).
ThreadHTTP::Transform PatchApplier(BundlePatch patch, std::string base_location, int64_t max_bytes);

}  // namespace Kelmora
