#pragma once
// Editor annotations for the Lua language server, generated from the reflection registry: one
// file per script namespace ("Kelmora.lua", "Engine.lua", ...), so editors complete and check
// every script-facing class and member.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace devtools {

// Namespace table name ("" for classes in the global namespace) -> file text.
std::map<std::string, std::string> GenerateLuaStubs();

// Writes GenerateLuaStubs() into `dir` (created when missing); returns the files written.
std::vector<std::filesystem::path> WriteLuaStubs(const std::filesystem::path& dir);

}  // namespace devtools
