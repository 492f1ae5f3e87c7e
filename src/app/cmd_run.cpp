/*
 * Turns the command line of `run` into a RunOptions and leaves the start itself to RunClient. Most
 * options write straight into that struct, while the window, size and snapshot interval pass
 * through shared temporaries. Once parsing is done, the callback converts those into display
 * settings and stores the closure that starts the client. Values it finds bad become
 * CLI::ValidationError, so they are reported as command-line errors before anything starts.
 */
#include <cstdlib>

#include "app/arg_checks.h"
#include "app/commands.h"
#include "app/runner.h"

namespace app {

void AddRunCommand(CLI::App& cli, CommandResult& run) {
  // The options bind to fields of this object, and the callback and the stored closure hold copies
  // of the pointer, so it outlives this function.
  auto opts = std::make_shared<RunOptions>();
  auto* cmd = cli.add_subcommand(
      "run", "Start the client: a development start from a script folder, or a release start");
  cmd->footer(
      "A start whose GameStart.lua cannot be found exits with code 1, a launch that ends on the error panel\n"
      "with 2. The sample game (samples/game) connects to a development game server ('kelmora devserver')\n"
      "when KELMORA_GAME_PORT holds its port; without it the sample stays offline.");
  auto* dev = cmd->add_option("--dev", opts->dev_dir, "Development start: scripts are read from this folder");
  auto* rel = cmd->add_flag("--release", opts->release,
                            "Release start: content comes from the package and the update server");
  cmd->add_option("--package", opts->package_dir, "Release start: the package data directory");
  auto* bundles = cmd->add_option("--bundles", opts->bundles_dir,
                                  "Development start with bundles: a folder 'kelmora pack bundles' wrote");
  // Giving --bundles without --dev is a parse error.
  bundles->needs(dev);
  cmd->add_option("--data", opts->data_dir,
                  "Persistent data directory (default: the per-user data directory)");
  cmd->add_option("--scene", opts->scene_file,
                  "First scene file, JSON with an \"objects\" array holding a \"Facade\" object (default: "
                  "the built-in first scene)")
      ->check(ExistingFileArg());
  cmd->add_option("--settings", opts->settings_file,
                  "Build settings file (JSON; see docs/build-settings.md). Without it a release start asks "
                  "the update server at https://localhost:8443")
      ->check(ExistingFileArg());
  cmd->add_option("--platform", opts->platform, "Platform code paths to take: desktop, android or iphone")
      ->check(CLI::IsMember({"desktop", "android", "iphone"}));
  cmd->add_flag("--console", opts->console,
                "Developer console mode: a release start asks for the version to update to");
  cmd->add_option(
      "--channel-sdk", opts->channel_sdk,
      "How the channel SDK answers: init=success|failure|none, channel=N, login=success|failure, "
      "uid=, username=, token=, realname=success|failure, exit-dialog=yes|no, permissions=yes|no");
  cmd->add_option("--frames", opts->frames, "Run this many frames, then quit")->check(CountArg());
  cmd->add_option("--seconds", opts->seconds, "Run this many seconds of frames, then quit")
      ->check(SecondsArg());
  cmd->add_option("--log-file", opts->log_file,
                  "Also write the log to this file (colour tags kept verbatim)");
  cmd->add_flag("--watch", opts->dev.watch,
                "Development start: reload a changed script module in place at the next frame");
  cmd->add_option("--trace", opts->dev.trace_file,
                  "Development start: record frame phases and script samples into a trace-event JSON file");
  // The range starts at 1, unlike PortArg, which also accepts 0.
  cmd->add_option("--debug-port", opts->dev.debug_port,
                  "Development start: attach a remote Lua debugger on this loopback port")
      ->check(CLI::Range(1, 65535));
  cmd->add_option("--debugger", opts->dev.debugger,
                  "Development start: the debugger's Lua module in the script folder (default mobdebug)");
  auto window = std::make_shared<std::string>();
  auto size = std::make_shared<std::string>();
  auto every = std::make_shared<std::vector<std::string>>();
  // The value is optional: a bare --window leaves the string empty, so the callback has to ask
  // whether the option was present and cannot judge by its text.
  auto* win =
      cmd->add_option("--window", *window,
                      "Show the game in a resizable window, optionally of WxH pixels (the default when "
                      "there is a display)")
          ->expected(0, 1);
  auto no_window = std::make_shared<bool>(false);
  auto* headless = cmd->add_flag("--headless", *no_window, "Never open a window, even with a display");
  cmd->add_option("--size", *size, "Screen size WxH for headless drawing and snapshots (default 1334x750)");
  cmd->add_option("--snapshot", opts->display.snapshot_file, "Write the last frame drawn as a PNG file");
  // K and DIR arrive as two plain strings; K is checked as a number only in the callback.
  cmd->add_option("--snapshot-every", *every, "Write every K-th frame as a PNG into a folder: K DIR")
      ->expected(2);
  cmd->add_option("--input-script", opts->display.input_script,
                  "Feed scripted pointer and key events at given frames (see docs/architecture.md)")
      ->check(ExistingFileArg());
  // Both exclusions are enforced by the parser, so the callback never sees --window together with
  // --headless, nor --dev with --release.
  win->excludes(headless);
  dev->excludes(rel);
  // `run` is captured by reference, so the caller's object must still exist when parsing fires
  // this callback.
  cmd->callback([opts, &run, cmd, window, size, every, no_window] {
    auto& d = opts->display;
    // With neither --headless nor --window the mode keeps the default it has in RunOptions.
    if (*no_window) d.mode = "headless";
    try {
      if (cmd->count("--window")) {
        d.mode = "window";
        if (!window->empty()) ParseSize(*window, "--window", &d.width, &d.height);
      }
      // Applied after --window, so its size wins when both give one: `--window 800x600 --size
      // 1334x750` stays in window mode but uses 1334x750.
      if (!size->empty()) ParseSize(*size, "--size", &d.width, &d.height);
    } catch (const std::runtime_error& e) {
      throw CLI::ValidationError(e.what());
    }
    if (!every->empty()) {
      // Indexing [0] and [1] relies on expected(2), which makes the parser refuse any other number
      // of values.
      const std::string& k = (*every)[0];
      char* end = nullptr;
      // strtol stops at the first character that is not a digit, so for "10x" `*end` is "x" and
      // the value is refused; "0" and "-3" fail the lower bound.
      long v = std::strtol(k.c_str(), &end, 10);
      if (k.empty() || *end || v < 1)
        throw CLI::ValidationError("--snapshot-every", "K must be a whole number >= 1, got '" + k + "'");
      d.snapshot_every = v;
      d.snapshot_dir = (*every)[1];
    }
    // Set last, so a value refused above leaves no client start behind in `run`.
    run = [opts] { return RunClient(*opts); };
  });
}

}  // namespace app
