#pragma once
// Bundle patches of a release: from each earlier version's bundles to this version's, for
// `kelmora pack release --previous`.
#include <filesystem>
#include <string>
#include <vector>

#include "launch/bundle_patches.h"
#include "pack/bundle_builder.h"

namespace pack {

// The folder holding "AssetBundles/" of what `location` names: an update tree (its current
// version), a version folder of one, a package directory or its "StreamingAssets". Throws
// ContentError for anything else.
std::filesystem::path PreviousBundleFolder(const std::filesystem::path& location);

// Writes under `version_dir` a patch for every bundle of `set` whose bytes differ from the same
// bundle in one of `previous` (folders as PreviousBundleFolder gives), when the patch is smaller
// than the bundle; returns the list entries, in bundle order.
std::vector<Kelmora::BundlePatch> WriteBundlePatches(const BundleSet& set,
                                                     const std::vector<std::filesystem::path>& previous,
                                                     const std::filesystem::path& version_dir);

}  // namespace pack
