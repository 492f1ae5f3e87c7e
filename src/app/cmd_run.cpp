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
  cmd->add_option("--data", opts->data_dir,
                  "Persistent data directory (default: the per-user data directory)");
  cmd->add_option("--scene", opts->scene_file, "First scene file (default: the built-in first scene)");
  cmd->add_option("--settings", opts->settings_file,
                  "Build settings file (JSON; see docs/build-settings.md)");
  cmd->add_option("--platform", opts->platform, "Platform code paths to take: desktop, android or iphone")
      ->check(CLI::IsMember({"desktop", "android", "iphone"}));
  cmd->add_option(
      "--channel-sdk", opts->channel_sdk,
      "How the channel SDK answers: init=success|failure|none, channel=N, login=success|failure, "
      "uid=, username=, token=, realname=success|failure, exit-dialog=yes|no, permissions=yes|no");
  cmd->add_option("--frames", opts->frames, "Run this many frames, then quit");
  cmd->add_option("--seconds", opts->seconds, "Run this many seconds of frames, then quit");
  cmd->add_option("--log-file", opts->log_file,
                  "Also write the log to this file (colour tags kept verbatim)");
  dev->excludes(rel);
  cmd->callback([opts, &run] { run = [opts] { return RunClient(*opts); }; });
}

}  // namespace app
