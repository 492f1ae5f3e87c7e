#pragma once
// Reloading a changed script module in place, for live editing in a development start.
//
// The module's file runs again. Its new table is merged into the one already in
// package.loaded: functions are replaced, values that exist already are kept (the module's
// state), new keys are added; tables inside are merged the same way. A global table that the
// file replaces with a new one is merged into the old one, which stays, so objects whose
// metatable is a class table see the new methods. A file that fails to compile or raises keeps
// the old module and globals, and the error is logged with its file and line.
#include <filesystem>
#include <string>
#include <vector>

namespace bind {
class LuaState;
class ScriptLoader;
}  // namespace bind

namespace devtools {

enum class ReloadResult { kReloaded, kNotLoaded, kFailed };

// The module names a file is required by: relative to a folder of the search path, without
// ".lua", with "." and with "/" between folders. Empty when it lies on no search path.
std::vector<std::string> ModuleNamesFor(const bind::ScriptLoader& loader, const std::filesystem::path& file);

ReloadResult ReloadModule(bind::LuaState& lua, const std::filesystem::path& file);

}  // namespace devtools
