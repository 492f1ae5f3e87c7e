/*
 * Writes and reads the text record of the two index files' digests, and tests whether a downloaded
 * index can be parsed. The parser accepts the lines in either order but returns them in a fixed
 * one, and it throws at the first defect. CheckIndexFile works apart from the record: it compares
 * no digest and reports failure as text instead of an exception.
 */
#include "launch/bundle_index.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <iterator>

#include "engine/assets/assets.h"
#include "engine/assets/bundle_file.h"
#include "launch/update_plan.h"

namespace Kelmora {

std::string BundleIndexText(const std::vector<IndexFileDigest>& files) {
  std::string s;
  for (const auto& f : files) s += fmt::format("{}|{}|{}\n", f.name, f.size, f.md5);
  return s;
}

std::vector<IndexFileDigest> ParseBundleIndex(const std::string& text) {
  // A size of -1 marks a slot as not yet filled. That is unambiguous because a negative size in
  // the text is refused below.
  std::vector<IndexFileDigest> out = {{kIndexBundle, -1, ""}, {kIndexManifest, -1, ""}};
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines are skipped, so the number in an error matches the line in the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // With no bar at all b takes npos from a, so the one test of b below covers both zero and one
    // separator.
    const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    auto bad = [&](const char* why) {
      return ManifestError(fmt::format("{} line {}: {}", kBundleIndexFile, number, why));
    };
    if (b == std::string::npos || line.find('|', b + 1) != std::string::npos)
      throw bad("a line is name|size|md5");
    const std::string name = line.substr(0, a), size = line.substr(a + 1, b - a - 1),
                      md5 = line.substr(b + 1);
    IndexFileDigest* slot = name == kIndexBundle ? &out[0] : name == kIndexManifest ? &out[1] : nullptr;
    if (!slot) throw bad("not an index file");
    if (slot->size >= 0) throw bad("a file named twice");
    int64_t n = -1;
    auto r = std::from_chars(size.data(), size.data() + size.size(), n);
    if (r.ec != std::errc() || r.ptr != size.data() + size.size() || n < 0)
      throw bad("the size is not a number");
    if (md5.size() != 32 || md5.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw bad("the MD5 is not 32 lower-case hexadecimal digits");
    *slot = {name, n, md5};
  }
  for (const auto& f : out)
    if (f.size < 0) throw ManifestError(fmt::format("{}: no line for {}", kBundleIndexFile, f.name));
  return out;
}

std::string CheckIndexFile(const std::string& name, const std::string& path) {
  try {
    std::vector<uint8_t> manifest;
    if (name == kIndexBundle) {
      engine::BundleReader reader = engine::BundleReader::OpenFile(path);
      const engine::AssetKind kind = engine::AssetKind::Manifest;
      // The kind is part of the search, so an entry of the same name but another kind does not
      // pass for the manifest.
      const engine::BundleEntry* entry = reader.Find("AssetBundleManifest", &kind);
      if (!entry) return "it holds no AssetBundleManifest";
      manifest = reader.Read(*entry);
    } else {
      std::ifstream in(path, std::ios::binary);
      manifest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) return "it cannot be read";
    }
    // The parsed result is dropped; what counts is whether parsing throws.
    engine::AssetBundleManifest::ParseBundles(manifest, name);
    return "";
  } catch (const std::exception& e) {
    // Errors from opening, reading and parsing all end up here and become the reason text.
    return e.what();
  }
}

}  // namespace Kelmora
