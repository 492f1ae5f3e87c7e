#pragma once
// The script loader: finds scripts along a search path of full folders, in registered script
// bundles (bundle mode) and among the scripts compiled into the host.
//
// Bundle file (.bdl): the line "KBDL1", then per script a line "<byte length> <module name>"
// followed by exactly that many bytes of Lua source. Module names use "/" between folders
// ("logic/battle"); a require of "logic.battle" finds it.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bind {

struct ScriptSource {
  std::string chunk_name;  // "@/full/path.lua": tracebacks show it with the line
  std::string text;
};

using ScriptBundle = std::map<std::string, std::string>;  // module name -> source

class ScriptLoader {
 public:
  // Adds folder + "/?.lua". A relative folder is refused: LoaderError "<path> is not a full path".
  // A folder already on the path moves to the new place.
  void AddSearchPath(const std::string& folder, bool front);
  const std::vector<std::string>& search_path() const { return patterns_; }

  bool bundle_mode() const { return bundle_mode_; }
  void set_bundle_mode(bool on) { bundle_mode_ = on; }
  // Registers the bundle at `path` when the file exists, keyed by `key`. False when absent;
  // LoaderError when it exists but is not a valid bundle.
  bool AddBundle(const std::string& key, const std::string& path);
  const std::map<std::string, ScriptBundle>& bundles() const { return bundles_; }
  static ScriptBundle ParseBundle(const std::string& bytes, const std::string& path);

  void AddBuiltin(const std::string& module, std::string text);

  // "a.b" (or "a/b") -> bundles when in bundle mode, then the search path, then the built-ins.
  std::optional<ScriptSource> FindModule(const std::string& module) const;
  // A file name along the search path; a ".lua" suffix is optional.
  std::optional<ScriptSource> FindFile(const std::string& filename) const;
  // Where a lookup went, for the not-found message.
  std::string DescribeMiss(const std::string& name) const;

 private:
  std::optional<ScriptSource> FindPath(const std::string& relative) const;
  std::vector<std::string> patterns_;
  bool bundle_mode_ = false;
  std::map<std::string, ScriptBundle> bundles_;
  std::vector<std::string> bundle_order_;
  std::map<std::string, std::string> builtins_;
};

}  // namespace bind
