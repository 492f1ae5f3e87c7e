/*
 * Runs a changed script again inside the live Lua state and folds the outcome into the tables that
 * already exist. ReloadModule maps the file to module names, picks the one found in
 * package.loaded, compiles the source and passes it to a reload function written in Lua. That
 * function snapshots the globals, runs the chunk, merges new tables into old ones and repoints the
 * upvalues of new functions at the old tables. It is compiled once per Lua state and kept in the
 * registry. The Lua stack is put back to its entry height on each way out.
 */
#include "devtools/module_reload.h"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/state.h"
#include "engine/core/log.h"

namespace devtools {
namespace {

// The registry slot that holds the compiled reload function; scripts cannot reach the registry
// through ordinary globals.
constexpr const char* kRegistryKey = "kelmora.devtools.reload";

// reload(name, chunk): runs the chunk as require would and merges what it made into what was
// there. On an error every global is put back as it was before the chunk ran.
constexpr const char* kReloadLua = R"LUA(
local pairs, type, rawget, rawset, next = pairs, type, rawget, rawset, next
local getupvalue, setupvalue = debug.getupvalue, debug.setupvalue
-- `seen` maps each new table to the old one it was merged into.
local function merge(dst, src, seen)
  if seen[src] then return end
  seen[src] = dst
  for k, v in pairs(src) do
    local cur = rawget(dst, k)
    if type(v) == "table" and type(cur) == "table" and cur ~= v then
      merge(cur, v, seen)
    elseif type(v) == "function" or cur == nil then
      rawset(dst, k, v)
    end
  end
end
-- The new functions close over the new tables; point them at the old ones, which stay.
local function rebind(seen)
  local done = {}
  for new, old in pairs(seen) do
    for _, f in pairs(new) do
      if type(f) == "function" and not done[f] then
        done[f] = true
        local i = 1
        while true do
          local n, v = getupvalue(f, i)
          if not n then break end
          if type(v) == "table" and seen[v] and seen[v] ~= v then setupvalue(f, i, seen[v]) end
          i = i + 1
        end
      end
    end
  end
end
return function(name, chunk)
  local G = _G
  local before = {}
  for k, v in pairs(G) do before[k] = v end
  local old = package.loaded[name]
  local ok, result = xpcall(function() return chunk(name) end, debug.traceback)
  if not ok then
    for k in pairs(G) do if before[k] == nil then rawset(G, k, nil) end end
    for k, v in pairs(before) do rawset(G, k, v) end
    package.loaded[name] = old
    error(result, 0)
  end
  local seen = {}
  for k, v in pairs(before) do
    local now = rawget(G, k)
    if type(v) == "table" and type(now) == "table" and now ~= v then
      merge(v, now, seen)
      rawset(G, k, v)
    end
  end
  rebind(seen)
  if result == nil then result = package.loaded[name] end
  if type(old) == "table" and type(result) == "table" then
    if result ~= old then merge(old, result, seen) end
    package.loaded[name] = old
    rebind(seen)
  elseif result ~= nil then
    package.loaded[name] = result
  end
end
)LUA";

// Leaves the reload function on the stack.
void PushReloader(lua_State* L) {
  // The first call compiles the chunk, runs it to obtain the function it returns, and stores a
  // copy in the registry; later calls stop at the lookup.
  lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  // A compile error is raised as a Lua error, so this must run under a protected call.
  if (luaL_loadbuffer(L, kReloadLua, std::strlen(kReloadLua), "=reload") != 0) lua_error(L);
  lua_call(L, 0, 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
}

// The entry point for lua_cpcall, which turns errors raised while building the reload function
// into a status code.
int PushReloaderProtected(lua_State* L) {
  PushReloader(L);
  return 1;
}

// Returns the first candidate that package.loaded holds, or an empty string. The name matters
// because the result is stored back under it, so it has to be the one the scripts used with
// require.
std::string LoadedName(lua_State* L, const std::vector<std::string>& names) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  std::string found;
  for (const auto& n : names) {
    lua_getfield(L, -1, n.c_str());
    bool loaded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (loaded) {
      found = n;
      break;
    }
  }
  lua_pop(L, 2);
  return found;
}

}  // namespace

std::vector<std::string> ModuleNamesFor(const bind::ScriptLoader& loader, const std::filesystem::path& file) {
  // With the pattern "game/lua/?.lua" and the file "game/lua/ui/menu.lua", the folder is
  // "game/lua", the relative path "ui/menu.lua", and the result "ui.menu" and "ui/menu". The first
  // pattern whose folder contains the file decides.
  if (file.extension() != ".lua") return {};
  const auto target = file.lexically_normal();
  for (const std::string& pattern : loader.search_path()) {
    // Patterns are "<folder>/?.lua".
    if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "/?.lua") != 0) continue;
    auto folder = std::filesystem::path(pattern.substr(0, pattern.size() - 6)).lexically_normal();
    // Purely textual, without touching the disk. The result is empty when one path is absolute and
    // the other is not, and starts with ".." when the file lies outside the folder.
    auto rel = target.lexically_relative(folder);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::string slashed = rel.replace_extension().generic_string();
    std::string dotted = slashed;
    for (char& c : dotted)
      if (c == '/') c = '.';
    // A file directly in the folder has no separator, so both spellings are equal and one is
    // enough.
    if (dotted == slashed) return {dotted};
    return {dotted, slashed};
  }
  return {};
}

ReloadResult ReloadModule(bind::LuaState& lua, const std::filesystem::path& file) {
  lua_State* L = lua.L();
  const int top = lua_gettop(L);
  std::string name = LoadedName(L, ModuleNamesFor(lua.loader(), file));
  if (name.empty()) {
    engine::Log::InfoF("{} changed: it is not a loaded module, so it is not reloaded (restart to use it)",
                       file.string());
    return ReloadResult::kNotLoaded;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The test is on the input stream and not on text: inserting an empty buffer sets the fail bit
  // of text, so an empty script would otherwise be reported as unreadable.
  if (!in) {
    engine::Log::ErrorF("Failed to reload '{}': cannot read {}", name, file.string());
    return ReloadResult::kFailed;
  }
  const std::string source = text.str();
  // The leading "@" tells Lua that the rest is a file name, which it then shows in error messages
  // with the line.
  const std::string chunk_name = fmt::format("@{}", file.string());
  if (lua_cpcall(L, PushReloaderProtected, nullptr) != 0 || !lua_checkstack(L, 4)) {
    engine::Log::ErrorF("Failed to reload '{}': {}", name,
                        lua_isstring(L, -1) ? lua_tostring(L, -1) : "no room");
    lua_settop(L, top);
    return ReloadResult::kFailed;
  }
  // lua_cpcall keeps no results: fetch the cached function now that it exists.
  lua_settop(L, top);
  lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
  lua_pushstring(L, name.c_str());
  // Compiling happens before anything runs, so a syntax error leaves the loaded module and the
  // globals untouched. On failure the message takes the place of the chunk on top of the stack.
  if (luaL_loadbuffer(L, source.data(), source.size(), chunk_name.c_str()) != 0) {
    engine::Log::ErrorF("Failed to reload '{}', the old module stays: {}", name, lua_tostring(L, -1));
    lua_settop(L, top);
    return ReloadResult::kFailed;
  }
  try {
    // Calls the reload function with the name and the chunk. If the old table is {count = 5, f =
    // old} and the new one {count = 0, f = new, g = 1}, the old table stays and becomes {count =
    // 5, f = new, g = 1}. When the chunk raises, the function restores the globals and raises the
    // error again, which arrives here as a ScriptError.
    lua.Call(2, 0);
  } catch (const bind::ScriptError& e) {
    engine::Log::ErrorF("Failed to reload '{}', the old module stays: {}", name, e.what());
    lua_settop(L, top);
    return ReloadResult::kFailed;
  }
  lua_settop(L, top);
  engine::Log::InfoF("Reloaded '{}' from {}", name, file.string());
  return ReloadResult::kReloaded;
}

}  // namespace devtools
