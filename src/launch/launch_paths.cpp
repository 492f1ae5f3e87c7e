/*
 * Builds the script and package locations for the current platform and turns plain paths and phone
 * package URLs into file URLs that can be read.
 */
#include "launch/launch_paths.h"

#include <fmt/format.h>

#include <cctype>

#include "engine/core/application.h"
#include "files/file_utility.h"
#include "host/lua_manager.h"

namespace Kelmora {

std::string LaunchPaths::Persistent() { return engine::Application::persistentDataPath(); }

std::string LaunchPaths::ScriptData() { return LuaManager::ScriptDataDirectory() + "/"; }

std::string LaunchPaths::ScriptFileName(const std::string& key) const {
  static constexpr std::string_view kLead = "/lua/";
  // Only a leading "/lua/" is swapped: in a wide process "/lua/ui/lua/a" becomes
  // "/lua64/ui/lua/a", while "/luac/a" and "lua/a" come back unchanged.
  if (!wide || key.rfind(kLead, 0) != 0) return key;
  return "/" + ScriptFolderName() + "/" + key.substr(kLead.size());
}

std::string LaunchPaths::PackageUrl() { return FileUtility::StreamingPath(); }

std::string LaunchPaths::PackagePlain() {
  const std::string& data = engine::Application::dataPath();
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android:
      return data + "!/assets/";
    case engine::RuntimePlatform::IPhonePlayer:
      return data + "/Raw/";
    default:
      return data + "/StreamingAssets/";
  }
}

std::string FileUrl(const std::string& path) {
  std::string out = "file://";
  // Unsigned, because isalnum is undefined for negative values and a byte such as 0xC3 must print
  // as %C3.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string LocalTransferUrl(const std::string& url) {
  const std::string jar = "jar:file://";
  if (url.rfind(jar, 0) != 0) return url;
  std::string path = url.substr(jar.size());
  size_t bang = path.find("!/");
  if (bang == std::string::npos) return FileUrl(path);
  return FileUrl(path.substr(0, bang) + "/" + path.substr(bang + 2));
}

}  // namespace Kelmora
