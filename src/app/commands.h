#pragma once
// Each subcommand of the kelmora executable registers itself on the command line here; main
// runs the one chosen and returns its exit code.
#include <CLI/CLI.hpp>
#include <functional>

namespace app {

using CommandResult = std::function<int()>;

// Each adds its subcommand and sets `run` to its action when chosen.
void AddRunCommand(CLI::App& cli, CommandResult& run);
void AddDevserverCommand(CLI::App& cli, CommandResult& run);
void AddPackCommand(CLI::App& cli, CommandResult& run);
void AddServeCommand(CLI::App& cli, CommandResult& run);
void AddApiCommand(CLI::App& cli, CommandResult& run);
void AddPreviewCommand(CLI::App& cli, CommandResult& run);

}  // namespace app
