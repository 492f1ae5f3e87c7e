#include "app/arg_checks.h"
#include "app/commands.h"
#include "app/runner.h"

namespace app {

void AddRunCommand(CLI::App& cli, CommandResult& run) {
  auto opts = std::make_shared<RunOptions>();
  auto* cmd = cli.add_subcommand(
      "run", "Start the client: a development start from a script folder, or a release start");
  auto* dev = cmd->add_option("--dev", opts->dev_dir, "Development start: scripts are read from this folder");
  auto* rel = cmd->add_flag("--release", opts->release,
                            "Release start: content comes from the package and the update server");
  cmd->add_option("--package", opts->package_dir, "Release start: the package data directory");
  auto* bundles = cmd->add_option("--bundles", opts->bundles_dir,
                                  "Development start with bundles: a folder 'kelmora pack bundles' wrote");
  bundles->needs(dev);
  cmd->add_option("--data", opts->data_dir,
                  "Persistent data directory (default: the per-user data directory)");
  cmd->add_option("--scene", opts->scene_file, "First scene file (default: the built-in first scene)")
      ->check(ExistingFileArg());
  cmd->add_option("--settings", opts->settings_file, "Build settings file (JSON; see docs/build-settings.md)")
      ->check(ExistingFileArg());
  cmd->add_option("--platform", opts->platform, "Platform code paths to take: desktop, android or iphone")
      ->check(CLI::IsMember({"desktop", "android", "iphone"}));
  cmd->add_option("--frames", opts->frames, "Run this many frames, then quit")->check(CountArg());
  cmd->add_option("--seconds", opts->seconds, "Run this many seconds of frames, then quit")
      ->check(SecondsArg());
  cmd->add_option("--log-file", opts->log_file,
                  "Also write the log to this file (colour tags kept verbatim)");
  cmd->add_flag("--watch", opts->dev.watch,
                "Development start: reload a changed script module in place at the next frame");
  cmd->add_option("--trace", opts->dev.trace_file,
                  "Development start: record frame phases and script samples into a trace-event JSON file");
  cmd->add_option("--debug-port", opts->dev.debug_port,
                  "Development start: attach a remote Lua debugger on this loopback port")
      ->check(CLI::Range(1, 65535));
  cmd->add_option("--debugger", opts->dev.debugger,
                  "Development start: the debugger's Lua module in the script folder (default mobdebug)");
  dev->excludes(rel);
  cmd->callback([opts, &run] { run = [opts] { return RunClient(*opts); }; });
}

}  // namespace app
