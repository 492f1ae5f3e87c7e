/*
 * Turns one content folder into a release: a package tree, an update tree, or both, depending on
 * which output folders are given. BuildRelease drives it: versions, scripts and bundles are read
 * and checked first, and only then are old outputs removed and new ones written. Both trees are
 * built from the same BundleSet and script list held in memory. The package carries flagged
 * bundles, films and zipped scripts; the update tree carries every bundle, loose scripts, optional
 * patches against earlier versions and, when a key is given, signatures. The tree's version files
 * come last.
 */
#include "pack/release_builder.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/assets/resources.h"
#include "files/file_utility.h"
#include "files/md5_stream.h"
#include "launch/bundle_index.h"
#include "launch/update_signature.h"
#include "pack/bundle_builder.h"
#include "pack/movie_files.h"
#include "pack/release_patches.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("Failed to read '" + p.string() + "'");
  std::ostringstream s;
  // An empty file inserts nothing and sets the failbit of s, but str() still returns an empty
  // string, so empty scripts are accepted.
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  // The folder must exist first, because WriteFileAtomically puts its temporary file there.
  fs::create_directories(p.parent_path());
  WriteFileAtomically(p.string(), std::vector<uint8_t>(text.begin(), text.end()));
}

struct Script {
  std::string rel;  // inside the script folder, "/" separated
  std::string bytes;
  std::string md5;
};

std::vector<Script> ReadScripts(const fs::path& lua_dir) {
  std::vector<Script> out;
  if (!fs::is_directory(lua_dir)) throw ContentError(lua_dir.string(), "no script folder");
  for (const auto& e : fs::recursive_directory_iterator(lua_dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), lua_dir).generic_string();
    // '|' separates path from digest in the script manifest, so a name holding it would make its
    // line ambiguous.
    if (!engine::IsSafeRelativePath(rel) || rel.find('|') != std::string::npos)
      throw ContentError(e.path().string(), "a script name may not hold '|' or climb out of its folder");
    out.push_back({rel, ReadAll(e.path()), Kelmora::FileUtility::GetFileMD5(e.path().string())});
  }
  // Directory iteration has no fixed order; sorting keeps the manifest and the archive the same
  // from run to run.
  std::sort(out.begin(), out.end(), [](const Script& a, const Script& b) { return a.rel < b.rel; });
  return out;
}

// One line per script in the order given: "ui/main.lua" becomes "/lua/ui/main.lua", then '|' and
// its md5. No scripts give an empty text.
std::string ScriptManifest(const std::vector<Script>& scripts) {
  std::string s;
  for (const auto& sc : scripts) s += "/lua/" + sc.rel + "|" + sc.md5 + "\n";
  return s;
}

// A deflated archive of the scripts with fixed times, so equal scripts give equal bytes.
void WriteScriptArchive(const fs::path& target, const std::vector<Script>& scripts) {
  fs::create_directories(target.parent_path());
  const fs::path temp = target.string() + ".partial";
  // ZIP_EXCL makes zip_open fail on an existing file, so a leftover from a broken run has to go
  // first.
  fs::remove(temp);
  int err = 0;
  zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!za) throw std::runtime_error("Failed to create '" + temp.string() + "'");
  constexpr time_t kFixedTime = 315532800;  // 1980-01-01, the archive format's first day
  for (const auto& sc : scripts) {
    // The final 0 leaves the buffer with the caller: libzip does not copy it and reads it as late
    // as zip_close, so scripts must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(za, sc.bytes.data(), sc.bytes.size(), 0);
    zip_int64_t idx = src ? zip_file_add(za, sc.rel.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // A successful zip_file_add takes over the source; after a failed one it is still ours to
      // free.
      if (src) zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("Failed to add '" + sc.rel + "' to '" + target.string() + "'");
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), kFixedTime, 0);
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it must still be discarded to free it.
    zip_discard(za);
    throw std::runtime_error("Failed to write '" + target.string() + "'");
  }
  // The target name appears only after the archive has been closed successfully.
  fs::rename(temp, target);
}

// One line per bundle, in the set's name order: name, CRC-32 in decimal, size in KiB with three
// decimals, md5. A bundle of 1536 bytes gets "1.500" as its size. With packaged_only, bundles
// without the package flag get no line.
std::string BundleManifest(const BundleSet& set, bool packaged_only) {
  std::string s;
  for (const auto& b : set.bundles) {
    if (packaged_only && !b.packaged) continue;
    uLong crc = crc32(0L, b.bytes.data(), static_cast<uInt>(b.bytes.size()));
    Kelmora::Md5Stream md5_stream;
    md5_stream.Update(b.bytes.data(), b.bytes.size());
    std::string md5 = md5_stream.HexDigest();
    s += fmt::format("{}|{}|{:.3f}|{}\n", b.name, crc, b.bytes.size() / 1024.0, md5);
  }
  return s;
}

// Both folders receive the same scripts and manifest. Loose files go one "lua" level deeper, which
// matches the "/lua/" prefix of the manifest's paths; archive entries carry no such prefix.
void WriteScripts(const fs::path& dir, const std::vector<Script>& scripts, bool as_archive) {
  const std::string manifest = ScriptManifest(scripts);
  for (const char* folder : {"lua", "lua64"}) {
    WriteText(dir / folder / "files.txt", manifest);
    if (as_archive)
      WriteScriptArchive(dir / folder / "lua_pack.zip", scripts);
    else
      for (const auto& sc : scripts) WriteText(dir / folder / "lua" / sc.rel, sc.bytes);
  }
}

// Accepts "1.2.0" and "7"; refuses an empty text, ".1", "1." and "1..2". Digits and dots alone
// also keep the text usable as a folder name once BuildRelease has replaced the dots.
void CheckVersion(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos || v.front() == '.' ||
      v.back() == '.' || v.find("..") != std::string::npos)
    throw ContentError(v, "a version is decimal fields separated by '.'");
}

// What hard_version.txt is to hold: the one given; else the tree's own; else, when the package
// is built too, the package's version. A first hot update into a new tree must say it: taking
// its own version would send every player of an older package to the store.
std::string ChooseHardVersion(const ReleaseOptions& o, const fs::path& tree) {
  if (!o.hard_version.empty()) return o.hard_version;
  if (fs::exists(tree / "hard_version.txt")) return ReadAll(tree / "hard_version.txt");
  if (!o.package_dir.empty()) return o.version;
  throw ContentError((tree / "hard_version.txt").string(),
                     "a new update tree needs the lowest package version allowed to run: give "
                     "--hard-version (the version of the package players have), or build the package too");
}

}  // namespace

ReleaseSummary BuildRelease(const ReleaseOptions& o) {
  CheckVersion(o.version);
  if (!o.hard_version.empty()) CheckVersion(o.hard_version);
  const fs::path root = fs::path(o.update_dir) / kUpdatePath;
  // Chosen before anything is written, so a new tree without a usable value stops the build with
  // no output touched.
  const std::string hard = o.update_dir.empty() ? "" : ChooseHardVersion(o, root);
  // Found before this version is written: a tree's current version is about to change.
  std::vector<fs::path> previous;
  for (const std::string& p : o.previous) previous.push_back(PreviousBundleFolder(p));
  const fs::path content(o.content_dir);
  std::vector<Script> scripts = ReadScripts(content / "lua");
  BundleSet set = PlanBundles((content / "content").string());
  std::unique_ptr<Kelmora::UpdateSigner> signer;
  if (!o.sign_key.empty()) signer = std::make_unique<Kelmora::UpdateSigner>(o.sign_key);
  // Signs the text passed in, not the file on disk, so callers must pass exactly what the file
  // holds. The signature lands beside the file under the added suffix; without a key this does
  // nothing.
  auto sign = [&](const fs::path& file, const std::string& text) {
    if (signer) WriteText(file.string() + Kelmora::kSignatureSuffix, signer->Sign(text));
  };

  size_t patch_count = 0;
  if (!o.package_dir.empty()) {
    // Tested before remove_all, so a refused build leaves the old package in place. An empty
    // bundle list is refused too, since none_of is true for it.
    if (std::none_of(set.bundles.begin(), set.bundles.end(), [](const BuiltBundle& b) { return b.packaged; }))
      throw ContentError(
          (content / "content" / kAssignmentFile).string(),
          "the package would carry no bundle, and a release start refuses an empty bundle manifest: "
          "give at least one bundle package flag 1");
    const fs::path k = fs::path(o.package_dir) / "StreamingAssets";
    fs::remove_all(k);
    WriteBundles(set, k.string());
    CopyMovies((content / "content").string(), k.string());
    // WriteBundles wrote every bundle, so the unflagged ones are taken out again. The index bundle
    // is not in set.bundles and therefore stays.
    for (const auto& b : set.bundles)
      if (!b.packaged) fs::remove(k / "AssetBundles" / b.name);
    WriteText(k / "version.txt", o.version);
    WriteText(k / "BundleCRC.txt", BundleManifest(set, true));
    WriteScripts(k, scripts, true);
  }

  if (!o.update_dir.empty()) {
    std::string folder_name = o.version;
    // Version "1.2.0" gets the folder "1_2_0".
    std::replace(folder_name.begin(), folder_name.end(), '.', '_');
    const fs::path v = root / folder_name;
    // Must run before remove_all, which would otherwise delete the very bundles the patches are to
    // be made from. fs::equivalent compares the folders themselves, so another spelling of the
    // same path is caught as well.
    for (const fs::path& p : previous)
      if (fs::exists(v) && fs::equivalent(p, v))
        throw ContentError(p.string(), "--previous names the version being built");
    fs::remove_all(v);
    WriteBundles(set, v.string());
    // Unlike the package's manifest, this one lists bundles without the package flag too.
    const std::string bundle_manifest = BundleManifest(set, false);
    WriteText(v / "BundleCRC.txt", bundle_manifest);
    sign(v / "BundleCRC.txt", bundle_manifest);
    if (signer) {
      // The bundle manifest has no line for the index files: their digests are signed on their own.
      std::vector<Kelmora::IndexFileDigest> index;
      for (const char* name : {Kelmora::kIndexBundle, Kelmora::kIndexManifest}) {
        const fs::path file = v / "AssetBundles" / name;
        // Size and digest are taken from the files WriteBundles has just put in the folder, so
        // this must follow it.
        index.push_back({name, static_cast<int64_t>(fs::file_size(file)),
                         Kelmora::FileUtility::GetFileMD5(file.string())});
      }
      const std::string index_text = Kelmora::BundleIndexText(index);
      WriteText(v / Kelmora::kBundleIndexFile, index_text);
      sign(v / Kelmora::kBundleIndexFile, index_text);
    }
    sign(v / "PathMatcher.txt", set.RouteTable());
    if (!previous.empty()) {
      const auto patches = WriteBundlePatches(set, previous, v);
      const std::string text = Kelmora::BundlePatchesText(patches);
      WriteText(v / Kelmora::kBundlePatchesFile, text);
      sign(v / Kelmora::kBundlePatchesFile, text);
      patch_count = patches.size();
    }
    WriteScripts(v, scripts, false);
    // The manifest text is the same for both folders, but each files.txt gets its own signature
    // file beside it.
    for (const char* folder : {"lua", "lua64"}) sign(v / folder / "files.txt", ScriptManifest(scripts));
    // Written after the version folder is filled: a build that throws earlier leaves the tree's
    // version.txt as it was.
    WriteText(root / "version.txt", o.version);
    sign(root / "version.txt", o.version);
    WriteText(root / "hard_version.txt", hard);
    sign(root / "hard_version.txt", hard);
  }
  // The patch count stays 0 without previous versions or an update tree, and the public key is
  // empty when nothing was signed.
  return {set.bundles.size(), scripts.size(), patch_count, signer ? signer->PublicKeyHex() : ""};
}

}  // namespace pack
