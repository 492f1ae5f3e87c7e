/*
 * Turns script names into source text. Names are reduced to one slash-separated form without
 * ".lua", both when bundles and built-ins are registered and when modules are looked up, so the
 * map keys match. The first hit wins, which makes the order of patterns_ and bundle_order_ the
 * priority order. A miss is an empty optional, while a relative folder or a malformed bundle
 * throws LoaderError.
 */
#include "bind/loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bind/errors.h"

namespace bind {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBundleMagic = "KBDL1";
constexpr std::string_view kSuffix = ".lua";

std::string StripSuffix(std::string name) {
  if (name.size() >= kSuffix.size() &&
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    name.resize(name.size() - kSuffix.size());
  return name;
}

std::string ModulePath(const std::string& module) {
  // The suffix must go before the dots are replaced: "logic.battle.lua" becomes "logic/battle",
  // not "logic/battle/lua".
  std::string p = StripSuffix(module);
  for (char& c : p)
    if (c == '.') c = '/';
  return p;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  // Binary mode keeps the bytes unchanged, which the byte lengths in a bundle depend on.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

void ScriptLoader::AddSearchPath(const std::string& folder, bool front) {
  if (!fs::path(folder).is_absolute()) throw LoaderError(folder + " is not a full path");
  std::string pattern = folder + "/?.lua";
  // Erasing first keeps each folder on the path once and lets a repeated call change its priority.
  std::erase(patterns_, pattern);
  patterns_.insert(front ? patterns_.begin() : patterns_.end(), pattern);
}

// Walks the entries by byte count, not by line. In "KBDL1\n3 a.b\nx=1" the head starts at 6 and
// the source at 12; 3 bytes fit exactly before the end at 15, and the module is stored as "a/b".
ScriptBundle ScriptLoader::ParseBundle(const std::string& bytes, const std::string& path) {
  auto fail = [&](const std::string& why) -> LoaderError {
    return LoaderError("Failed to read script bundle '" + path + "': " + why);
  };
  size_t pos = bytes.find('\n');
  if (pos == std::string::npos || std::string_view(bytes).substr(0, pos) != kBundleMagic)
    throw fail("it does not start with KBDL1");
  ++pos;
  ScriptBundle out;
  while (pos < bytes.size()) {
    size_t eol = bytes.find('\n', pos);
    if (eol == std::string::npos) throw fail("an entry head has no end of line");
    std::string head = bytes.substr(pos, eol - pos);
    size_t space = head.find(' ');
    if (space == 0 || space == std::string::npos || space + 1 == head.size())
      throw fail("bad entry head '" + head + "'");
    size_t length = 0;
    for (size_t i = 0; i < space; ++i) {
      // Testing the length before each further digit stops a long number from overflowing: in a
      // 50-byte bundle "999999 x" fails at the third digit, when the length is already 99.
      if (head[i] < '0' || head[i] > '9' || length > bytes.size())
        throw fail("bad entry length in '" + head + "'");
      length = length * 10 + static_cast<size_t>(head[i] - '0');
    }
    pos = eol + 1;
    if (length > bytes.size() - pos) throw fail("entry '" + head.substr(space + 1) + "' runs past the end");
    std::string name = ModulePath(head.substr(space + 1));
    // Names are compared after ModulePath, so "a.b" and "a/b" in one bundle count as duplicates.
    if (!out.emplace(name, bytes.substr(pos, length)).second)
      throw fail("module '" + name + "' appears twice");
    // Nothing separates entries: the next head begins at the byte after this source.
    pos += length;
  }
  return out;
}

bool ScriptLoader::AddBundle(const std::string& key, const std::string& path) {
  auto bytes = ReadWhole(path);
  if (!bytes) return false;
  // Parsing comes first, so when it throws, a bundle already registered under this key and its
  // place in the order stay as they were.
  bundles_[key] = ParseBundle(*bytes, path);
  // A key registered again moves to the end, behind the other bundles.
  std::erase(bundle_order_, key);
  bundle_order_.push_back(key);
  return true;
}

void ScriptLoader::AddBuiltin(const std::string& module, std::string text) {
  builtins_[ModulePath(module)] = std::move(text);
}

std::optional<ScriptSource> ScriptLoader::FindPath(const std::string& relative) const {
  for (const auto& pattern : patterns_) {
    std::string file = pattern;
    file.replace(file.rfind('?'), 1, relative);  // the folder's own name may hold a '?'
    if (!fs::is_regular_file(file)) continue;
    // A file that cannot be opened does not end the search; the next pattern is tried.
    if (auto text = ReadWhole(file)) return ScriptSource{"@" + file, std::move(*text)};
  }
  return std::nullopt;
}

std::optional<ScriptSource> ScriptLoader::FindModule(const std::string& module) const {
  std::string rel = ModulePath(module);
  if (bundle_mode_) {
    for (const auto& key : bundle_order_) {
      const auto& bundle = bundles_.at(key);
      if (auto it = bundle.find(rel); it != bundle.end())
        return ScriptSource{"@" + key + ".bdl/" + rel + ".lua", it->second};
    }
  }
  if (auto found = FindPath(rel)) return found;
  if (auto it = builtins_.find(rel); it != builtins_.end())
    return ScriptSource{"@" + rel + ".lua", it->second};
  return std::nullopt;
}

// Dots left after the suffix is removed are part of the file name and are not turned into folders:
// "config.v2.lua" is looked up as "config.v2" on the search path only.
std::optional<ScriptSource> ScriptLoader::FindFile(const std::string& filename) const {
  std::string rel = StripSuffix(filename);
  // A name without dots is also a module name, so bundles and built-ins serve it too.
  if (rel.find('.') == std::string::npos) return FindModule(rel);
  return FindPath(rel);
}

std::string ScriptLoader::DescribeMiss(const std::string& name) const {
  std::string out;
  std::string rel = ModulePath(name);
  if (bundle_mode_) out += "\n\tno module '" + rel + "' in the script bundles";
  for (const auto& pattern : patterns_) {
    std::string file = pattern;
    file.replace(file.rfind('?'), 1, rel);
    out += "\n\tno file '" + file + "'";
  }
  if (patterns_.empty()) out += "\n\tthe search path is empty";
  return out;
}

}  // namespace bind
