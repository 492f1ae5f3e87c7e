/*
 * Registers the subcommands, lets the parser pick one, then runs the action stored in `run` and
 * returns its exit code.
 */
#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
  CLI::App cli{"kelmora: the native host of a Lua-scripted card-battle client"};
  cli.require_subcommand(1);
  app::CommandResult run;
  app::AddRunCommand(cli, run);
  app::AddDevserverCommand(cli, run);
  app::AddPackCommand(cli, run);
  app::AddServeCommand(cli, run);
  app::AddApiCommand(cli, run);
  app::AddPreviewCommand(cli, run);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help arrives here as well: for it cli.exit prints the help text and returns 0.
    return cli.exit(e);
  }
  try {
    return run ? run() : 0;
  } catch (const std::exception& e) {
    engine::Log::ErrorF("kelmora: {}", e.what());
    return 1;
  }
}
