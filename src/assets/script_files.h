#pragma once
// The plain file operations the asset and resource managers offer the scripts.
#include <string>

namespace Kelmora {

bool ScriptFileExists(const std::string& path);
// Creates or replaces the file (UTF-8 as given, no byte-order mark); a failure is logged.
void WriteScriptTextFile(const std::string& path, const std::string& content);
// A failure is logged.
void DeleteScriptFile(const std::string& path);
// The text of a built-in text resource; empty with a warning when there is none.
std::string BuiltinText(const std::string& path);

}  // namespace Kelmora
