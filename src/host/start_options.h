#pragma once
// Where this start reads its content from, as chosen on the command line.
#include <functional>
#include <string>

namespace bind {
class LuaState;
}

namespace Kelmora {

struct StartOptions {
  // Development start: the script data directory (scripts read straight from it). Empty: the
  // platform's own script data directory under the persistent data directory.
  std::string script_data_dir;
  // Release start: the package data directory.
  std::string package_dir;
  // Development start with bundles: the folder the bundle builder wrote ("AssetBundles/",
  // "PathMatcher.txt"), used as the package data directory; bundles are on, scripts still come
  // from script_data_dir.
  std::string bundles_dir;
  // Development tools: runs once the Lua state is ready, before the main script.
  std::function<void(bind::LuaState&)> before_main;

  static StartOptions& Current() {
    static StartOptions options;
    return options;
  }
};

}  // namespace Kelmora
