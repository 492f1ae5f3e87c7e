/*
 * Reads and writes the patch list, picks the patch that fits an installed bundle, and builds the
 * step that turns a downloaded patch into the finished bundle. Parsing is strict and throws, while
 * the applying step returns its error as text, with "" for success. That step reads patch and base
 * into memory, applies one to the other, checks the MD5 of the result and only then writes it over
 * the patch file.
 */
#include "launch/bundle_patches.h"

#include <fmt/format.h>

#include <charconv>
#include <set>
#include <utility>

#include "engine/assets/package_files.h"
#include "engine/assets/resources.h"
#include "files/atomic_file.h"
#include "files/binary_patch.h"
#include "files/md5_stream.h"
#include "launch/update_plan.h"

namespace Kelmora {
namespace {

// Digests are compared as plain text later on, so only one spelling is let in.
bool IsDigest(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Compares the size with the limit before the buffer grows, so an oversized file costs no memory.
// On failure the reason is in *error.
bool ReadAll(const std::string& location, uint64_t limit, std::vector<uint8_t>* out, std::string* error) {
  auto source = engine::OpenPackageFile(location, error);
  if (!source) return false;
  if (source->size() > limit) {
    *error = fmt::format("'{}' is {} bytes, more than the {} a patch base may have", location, source->size(),
                         limit);
    return false;
  }
  out->resize(source->size());
  if (!source->ReadAt(0, *out)) {
    *error = "cannot read '" + location + "'";
    return false;
  }
  return true;
}

}  // namespace

std::string BundlePatch::Path() const {
  return std::string(kBundlePatchFolder) + "/" + bundle + "." + base_md5 + ".patch";
}

std::vector<BundlePatch> ParseBundlePatches(std::string_view text) {
  std::vector<BundlePatch> out;
  std::set<std::pair<std::string, std::string>> seen;
  for (const std::string& line : ManifestLines(text)) {
    const auto f = SplitFields(line);
    // Throws in every case, so the code after a check can rely on it: the five fields are read
    // only once their count is known.
    auto refuse = [&](const char* why) {
      throw ManifestError(fmt::format("{}: '{}' {}", kBundlePatchesFile, line, why));
    };
    if (f.size() != 5) refuse("is not bundle|base md5|target md5|bytes|patch md5");
    BundlePatch p{f[0], f[1], f[2], 0, f[4]};
    // The name becomes part of Path(), so one that climbs would lead out of the patch folder.
    if (!engine::IsSafeRelativePath(p.bundle)) refuse("names a bundle outside its folder");
    if (!IsDigest(p.base_md5) || !IsDigest(p.target_md5) || !IsDigest(p.patch_md5))
      refuse("has a digest that is not 32 lowercase hex digits");
    const auto r = std::from_chars(f[3].data(), f[3].data() + f[3].size(), p.bytes);
    if (r.ec != std::errc() || r.ptr != f[3].data() + f[3].size() || p.bytes <= 0)
      refuse("has a size that is not a positive whole number");
    // The target is not part of the key: two lines with the same bundle and base are refused even
    // when their targets differ. This also keeps the Path() of each entry unique.
    if (!seen.emplace(p.bundle, p.base_md5).second) refuse("repeats a bundle and base");
    out.push_back(std::move(p));
  }
  return out;
}

std::string BundlePatchesText(const std::vector<BundlePatch>& patches) {
  std::string s;
  for (const auto& p : patches)
    s += fmt::format("{}|{}|{}|{}|{}\n", p.bundle, p.base_md5, p.target_md5, p.bytes, p.patch_md5);
  return s;
}

// The result points into the caller's vector and is valid only while that vector stays unchanged.
const BundlePatch* FindBundlePatch(const std::vector<BundlePatch>& patches, const std::string& bundle,
                                   const std::string& base_md5, const std::string& target_md5) {
  for (const auto& p : patches)
    if (p.bundle == bundle && p.base_md5 == base_md5 && p.target_md5 == target_md5) return &p;
  return nullptr;
}

// The returned function owns copies of the patch and the base location, because it runs later on
// another thread. max_bytes limits the result directly and the base more loosely: with 10 MiB, the
// base may have 10 x 4 + 64 = 104 MiB.
ThreadHTTP::Transform PatchApplier(BundlePatch patch, std::string base_location, int64_t max_bytes) {
  return [patch = std::move(patch), base_location = std::move(base_location),
          max_bytes](const std::string& file) -> std::string {
    std::string error;
    std::vector<uint8_t> patch_bytes, base, result;
    if (!ReadAll(file, static_cast<uint64_t>(patch.bytes), &patch_bytes, &error)) return error;
    // The base may hold at most what the bundle may, and somewhat more: a bundle shrinks too.
    if (!ReadAll(base_location, static_cast<uint64_t>(max_bytes) * 4 + (64u << 20), &base, &error))
      return "no base: " + error;
    // The base is not hashed: a patch applied to other bytes fails its frame's checksum or the
    // target's MD5, which is checked whatever happens.
    if (!ApplyBinaryPatch(base, patch_bytes, static_cast<uint64_t>(max_bytes), &result, &error))
      return error + " (is the installed bundle the patch's base " + patch.base_md5 + "?)";
    if (const std::string md5 = Md5Stream::Of(result.data(), result.size()); md5 != patch.target_md5)
      return fmt::format(
          "the patched bundle has the MD5 {}, expected {} (is the installed bundle the "
          "patch's base {}?)",
          md5, patch.target_md5, patch.base_md5);
    try {
      // The patch is already in memory and the digest has matched, so its file can be replaced. An
      // earlier return leaves that file as it was downloaded.
      AtomicFileWriter::WriteWhole(
          file, std::string_view(reinterpret_cast<const char*>(result.data()), result.size()));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
}

}  // namespace Kelmora
