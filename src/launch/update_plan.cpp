/*
 * Turns a local and a remote manifest into lists of entries to add, replace and delete. Raw text
 * is cut into lines and fields, checked, and stored in maps that keep line order; Compare then
 * walks both maps and fills the records of UpdateAbstract. A ManifestError leaves a parser before
 * its map is returned, so one refused entry rejects the whole text. Records pile up over repeated
 * comparisons until ClearRecords empties them.
 */
#include "launch/update_plan.h"

#include <fmt/format.h>

#include <charconv>

#include "assets/route_table.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "launch/text_limits.h"

namespace Kelmora {

const char* FileStateName(FileState s) {
  switch (s) {
    case FileState::Stay:
      return "Stay";
    case FileState::Delete:
      return "Delete";
    case FileState::Add:
      return "Add";
    case FileState::Replace:
      return "Replace";
  }
  return "?";
}

namespace {

// Succeeds only when the number uses up the whole text: "12.5" passes, while "12kb" stops at the
// "k" and fails, although *out then already holds 12. from_chars ignores the locale, so the
// decimal sign is a point on every device.
bool ParseFloat(std::string_view text, float* out) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

[[noreturn]] void Refuse(const char* file, size_t line, const std::string& why) {
  // Only the start: a line may be megabytes long.
  throw ManifestError(fmt::format("{} line {}: {}", file, line, TextStart(why)));
}

}  // namespace

BundleCRC::BundleCRC(std::string k, std::string c, std::string md5, std::string_view size_text, FileState s)
    : key(std::move(k)), crc(std::move(c)), fmd5(std::move(md5)), state(s) {
  // The message names neither file nor line, because the constructor knows neither; OrganizeCRC
  // catches it and adds both. A size of 0 is accepted.
  if (!ParseFloat(size_text, &size) || size < 0)
    throw ManifestError("size '" + std::string(size_text) + "' is not a decimal number");
}

std::string BundleCRC::ToString() const {
  return fmt::format("{}|{}|{}|{} {}", key, crc, size, fmd5, FileStateName(state));
}

// Blank lines are dropped here, so the line numbers the parsers report count only the lines that
// were kept.
std::vector<std::string> ManifestLines(std::string_view raw) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : raw) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!cur.empty()) lines.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // collected.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last line may lack a closing newline.
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

// Empty pieces are kept, so field positions stay fixed: "a||b" gives "a", "" and "b", and "a|"
// gives "a" and "".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

OrderedMap<FileMD5> OrganizeMD5(std::string_view raw) {
  OrderedMap<FileMD5> map;
  auto lines = ManifestLines(raw);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto f = SplitFields(lines[i]);
    // Lines with another field count are passed over without an error, unlike in the bundle
    // manifest, where a short line refuses the file.
    if (f.size() != 2) continue;
    static constexpr std::string_view kPrefix = "/lua/";
    // The prefix is cut off before the path check, which judges the part below the script folder:
    // for "/lua/ui/a.lua" it sees "ui/a.lua".
    if (f[0].rfind(kPrefix, 0) != 0 || !engine::IsSafeRelativePath(f[0].substr(kPrefix.size())))
      Refuse("files.txt", i + 1, "key '" + f[0] + "' lies outside the script folder");
    if (!map.insert(f[0], FileMD5(f[0], f[1], FileState::Stay)))
      Refuse("files.txt", i + 1, "duplicate key '" + f[0] + "'");
  }
  return map;
}

OrderedMap<BundleCRC> OrganizeCRC(std::string_view raw) {
  OrderedMap<BundleCRC> map;
  auto lines = ManifestLines(raw);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto f = SplitFields(lines[i]);
    if (f.size() < 4) Refuse("BundleCRC.txt", i + 1, fmt::format("{} fields, at least 4 needed", f.size()));
    if (!engine::IsSafeRelativePath(f[0]))
      Refuse("BundleCRC.txt", i + 1, "key '" + f[0] + "' lies outside AssetBundles");
    try {
      // The constructor takes the MD5 before the size, while the line holds them the other way
      // round: "a|12|3.5|ff" gives crc "12", size 3.5 and fmd5 "ff". Fields after the fourth are
      // ignored.
      BundleCRC entry(f[0], f[1], f[3], f[2], FileState::Stay);
      if (!map.insert(f[0], std::move(entry))) Refuse("BundleCRC.txt", i + 1, "duplicate key '" + f[0] + "'");
    } catch (const ManifestError& e) {
      // The duplicate refusal above is thrown inside this try block and already names the file and
      // line, so it passes unchanged; only the constructor's message gets them added.
      if (std::string_view(e.what()).rfind("BundleCRC.txt", 0) == 0) throw;
      Refuse("BundleCRC.txt", i + 1, e.what());
    }
  }
  return map;
}

void ValidateRouteTable(std::string_view raw) {
  std::vector<std::string> errors;
  // The parser collects its errors instead of throwing; the first one is enough to refuse the
  // table.
  ParseRouteTable(raw, &errors);
  if (!errors.empty()) throw ManifestError("PathMatcher.txt: " + TextStart(errors.front()));
}

const char* ManifestName(ManifestKind kind) {
  switch (kind) {
    case ManifestKind::Bundles:
      return "BundleCRC.txt";
    case ManifestKind::Scripts:
      return "files.txt";
    case ManifestKind::Routes:
      return "PathMatcher.txt";
  }
  return "?";
}

size_t ManifestEntries(ManifestKind kind, std::string_view raw) {
  switch (kind) {
    case ManifestKind::Bundles:
      return OrganizeCRC(raw).size();
    case ManifestKind::Scripts:
      return OrganizeMD5(raw).size();
    case ManifestKind::Routes:
      // The second parse has no error list to fill, so the validation must run first for the count
      // to cover every entry.
      ValidateRouteTable(raw);
      return ParseRouteTable(raw, nullptr).size();
  }
  return 0;
}

UpdateAbstract::UpdateAbstract() {
  // Creates the three lists empty, because the const queries below read them with at(), which
  // throws for a missing key. Stay gets no list, since unchanged entries are not recorded.
  for (FileState s : {FileState::Add, FileState::Delete, FileState::Replace}) {
    bundle_records[s];
    file_records[s];
  }
}

namespace {

// The three rules, shared by both kinds of content; `changed` compares the entries' texts and
// `take` copies the remote digest into the local record.
template <typename E, typename Changed, typename Take>
void Compare(OrderedMap<E>& local, OrderedMap<E>& remote, std::map<FileState, std::vector<E>>& records,
             Changed changed, Take take, bool log) {
  // Add and Replace records follow the remote manifest's line order, Delete records the local
  // one's.
  for (E& r : remote) {
    if (E* l = local.find(r.key)) {
      if (!changed(*l, r)) continue;
      l->state = FileState::Replace;
      take(*l, r);
      // The copy is made after the state and digest are set, so the record holds the local entry
      // with the remote digest.
      records[FileState::Replace].push_back(*l);
      // FileMD5 has no ToString, so the check at compile time removes the logging for scripts and
      // lets one template serve both types.
      if constexpr (requires { l->ToString(); })
        if (log) engine::Log::Info("ADD ==> " + l->ToString());
    } else {
      r.state = FileState::Add;
      records[FileState::Add].push_back(r);
      if constexpr (requires { r.ToString(); })
        if (log) engine::Log::Info("ADD ==> " + r.ToString());
    }
  }
  for (E& l : local) {
    if (remote.contains(l.key)) continue;
    l.state = FileState::Delete;
    records[FileState::Delete].push_back(l);
  }
}

}  // namespace

void UpdateAbstract::BundleCompare(std::string_view local, std::string_view remote) {
  engine::Log::Error(fmt::format("BundleCompare {} {}", local.size(), remote.size()));
  auto l = OrganizeCRC(local);
  auto r = OrganizeCRC(remote);
  local_bundle_abs = std::move(l);
  remote_bundle_abs = std::move(r);
  Compare(
      local_bundle_abs, remote_bundle_abs, bundle_records,
      [](const BundleCRC& a, const BundleCRC& b) { return a.crc != b.crc; },
      [](BundleCRC& a, const BundleCRC& b) {
        // The old digest must be saved before the next line overwrites it. The CRC alone decides
        // whether a bundle changed; the MD5 is only carried along.
        a.installed_fmd5 = a.fmd5;
        a.fmd5 = b.fmd5;
      },
      true);
}

void UpdateAbstract::LuaFileCompare(std::string_view local, std::string_view remote) {
  engine::Log::Error(fmt::format("LuaCompare {} {}", local.size(), remote.size()));
  auto l = OrganizeMD5(local);
  auto r = OrganizeMD5(remote);
  local_file_abs = std::move(l);
  remote_file_abs = std::move(r);
  Compare(
      local_file_abs, remote_file_abs, file_records,
      [](const FileMD5& a, const FileMD5& b) { return a.md5 != b.md5; },
      [](FileMD5& a, const FileMD5& b) { a.md5 = b.md5; }, false);
}

void UpdateAbstract::ClearRecords() {
  // Empties the lists but keeps their keys, on which the at() calls below depend. The parsed
  // manifests stay as they are.
  for (auto& [s, list] : bundle_records) list.clear();
  for (auto& [s, list] : file_records) list.clear();
}

// Deletions do not count: a plan that only removes bundles returns false.
bool UpdateAbstract::HasBundleDownloads() const {
  return !bundle_records.at(FileState::Replace).empty() || !bundle_records.at(FileState::Add).empty();
}

bool UpdateAbstract::HasScriptDownloads() const {
  return !file_records.at(FileState::Replace).empty() || !file_records.at(FileState::Add).empty();
}

}  // namespace Kelmora
