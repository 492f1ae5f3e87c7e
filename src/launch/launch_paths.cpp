#include "launch/launch_paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/application.h"
#include "host/lua_manager.h"
#include "launch/file_utility.h"

namespace Kelmora {

std::string LaunchPaths::Persistent() { return engine::Application::persistentDataPath(); }

std::string LaunchPaths::ScriptData() { return LuaManager::ScriptDataDirectory() + "/"; }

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

LocalText ReadLocalUrl(const std::string& url) {
  std::string path = url;
  auto strip = [&](const std::string& prefix) {
    if (path.rfind(prefix, 0) != 0) return false;
    path.erase(0, prefix.size());
    return true;
  };
  if (strip("jar:file://")) {
    // The package of a phone build: the part before "!/" is the package; on a desktop it is
    // an unpacked directory.
    size_t bang = path.find("!/");
    if (bang != std::string::npos) path = path.substr(0, bang) + "/" + path.substr(bang + 2);
  } else {
    strip("file://");
  }
  LocalText r;
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    r.error = "Failed to read '" + url + "': no such file";
    return r;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    r.error = "Failed to read '" + url + "': read error";
    return r;
  }
  r.ok = true;
  r.text = s.str();
  return r;
}

}  // namespace Kelmora
