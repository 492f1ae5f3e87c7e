#pragma once
// `kelmora pack release`: one content folder in (scripts in lua/, bundle content in content/),
// the package data directory and an update-server tree for one version out. The same content,
// version and key always give byte-identical output. Layouts are in docs/formats.md.
#include <string>
#include <vector>

namespace pack {

struct ReleaseOptions {
  std::string content_dir;
  std::string version;       // e.g. "1.0.1"
  std::string package_dir;   // empty: no package
  std::string update_dir;    // empty: no update tree
  std::string hard_version;  // empty: keep the tree's hard_version.txt; in a new tree, the
                             // version when the package is built too (else refused)
  std::string sign_key;      // Ed25519 private key (PEM); empty: unsigned
  // Earlier update trees, version folders or packages: the update tree gets bundle patches from
  // their bundles to this version's.
  std::vector<std::string> previous;
};

struct ReleaseSummary {
  size_t bundles = 0, scripts = 0, patches = 0;
  std::string public_key;  // when signed
};

// Throws ContentError for bad content and std::runtime_error for a failed write.
ReleaseSummary BuildRelease(const ReleaseOptions& options);

// The update tree's folder under the update directory: what URLHead points at.
inline constexpr const char* kUpdatePath = "prtwdq/km_hotfix/android";

}  // namespace pack
