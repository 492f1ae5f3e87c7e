/*
 * Adds a subcommand that registers the host's types, then writes Lua annotation files and prints
 * each path written.
 */
#include <cstdio>

#include "app/commands.h"
#include "devtools/lua_stubs.h"
#include "host/types.h"

namespace app {

void AddApiCommand(CLI::App& cli, CommandResult& run) {
  // Shared, because the option writes to it and the stored closure reads it after this function
  // has returned.
  auto dir = std::make_shared<std::string>();
  auto* cmd = cli.add_subcommand("api", "Describe the script-facing classes for editors");
  cmd->add_option("--lua-stubs", *dir, "Write Lua language-server annotation files into this folder")
      ->required();
  cmd->callback([dir, &run] {
    run = [dir] {
      Kelmora::RegisterAllTypes();
      for (const auto& path : devtools::WriteLuaStubs(*dir)) std::printf("wrote %s\n", path.string().c_str());
      return 0;
    };
  });
}

}  // namespace app
