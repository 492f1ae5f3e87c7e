/*
 * Adds the subcommand that runs the development server until it is told to stop. Parsing fills one
 * shared DevserverArgs, and the callback stores a closure in `run` that calls RunDevserver. That
 * function prepares the options and the signal mask, starts the server, waits in the main thread,
 * and prints the server's counters after stopping it.
 */
#include <arpa/inet.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/arg_checks.h"
#include "app/commands.h"
#include "devserver/dev_server.h"
#include "engine/core/log.h"

namespace app {
namespace {

struct DevserverArgs {
  devserver::Options options;
  std::string replies_file;
  // Zero means no time limit.
  double seconds = 0;
};

// 127.0.0.0/8: only this machine can connect.
bool IsLoopback(const std::string& host) {
  in_addr addr{};
  return inet_pton(AF_INET, host.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

// Serves until SIGINT or SIGTERM (or for `seconds`, when given).
int RunDevserver(DevserverArgs& args) {
  // The server answers anyone without a login or a secret: off loopback, say so.
  if (!IsLoopback(args.options.host))
    engine::Log::WarningF(
        "devserver: --host {} is reachable beyond this machine, and the server answers anyone who "
        "connects; keep 127.0.0.1 unless other machines must reach it",
        args.options.host);
  // The script has to be in the options before the server is constructed from them.
  if (!args.replies_file.empty()) args.options.replies = devserver::ReplyScript::LoadFile(args.replies_file);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads exist, so they inherit the mask and only sigtimedwait sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  devserver::DevServer server(args.options);
  int port = server.Start();
  std::printf("devserver listening on %s:%d\n", args.options.host.c_str(), port);
  // Output to a pipe is buffered, so without the flush a program waiting to read the chosen port
  // would not see the line yet.
  std::fflush(stdout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.seconds);
  for (;;) {
    timespec wait{0, 200 * 1000 * 1000};
    // A positive result is the number of the signal taken; a timeout returns -1 and falls through
    // to the time check. The 200 ms slices mean a --seconds limit can be noticed up to about 0.2 s
    // late.
    if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) break;
    if (args.seconds > 0 && std::chrono::steady_clock::now() >= until) break;
  }
  server.Stop();
  std::printf("devserver stopped after %d connections, %d requests\n", server.connections_accepted(),
              server.requests_received());
  return 0;
}

}  // namespace

void AddDevserverCommand(CLI::App& cli, CommandResult& run) {
  auto args = std::make_shared<DevserverArgs>();
  // The options below bind to fields inside the shared args, which the callback's copy of the
  // pointer keeps alive until the command runs.
  devserver::Options& o = args->options;
  auto* cmd = cli.add_subcommand("devserver", "Run a development game server on a loopback port");
  cmd->footer(
      "The sample game (samples/game) connects to it when KELMORA_GAME_PORT holds its port, e.g.\n"
      "  KELMORA_GAME_PORT=PORT kelmora run --dev samples/game; without the variable it stays offline.");
  cmd->add_option("--host", o.host,
                  "IPv4 address to listen on; another than 127.x.x.x lets other machines connect (warned)")
      ->capture_default_str();
  cmd->add_option("--port", o.port, "Port to listen on (0: a free port, printed at start)")
      ->capture_default_str()
      ->check(PortArg());
  cmd->add_option("--heartbeat-ms", o.heartbeat_ms, "Heartbeat period in milliseconds (0: none)")
      ->capture_default_str()
      ->check(CountArg());
  // CountArg is not attached here because it would refuse -1, the value that turns compression
  // off.
  cmd->add_option("--compress-above", o.compress_above,
                  "Send bodies longer than this many bytes zlib-compressed (-1: never)")
      ->capture_default_str();
  cmd->add_option(
         "--replies", args->replies_file,
         "Scripted replies: lines of \"<module> <message> <code> <body>\" ({body}: the request's body)")
      ->check(ExistingFileArg());
  cmd->add_option("--close-after", o.close_after,
                  "Fault: close the first connection when its Nth request arrives")
      ->check(CountArg());
  cmd->add_flag("--split-writes", o.split_writes, "Fault: write every frame one byte at a time");
  cmd->add_flag("--duplicate", o.duplicate_replies, "Fault: send every reply twice");
  cmd->add_option("--delay-ms", o.delay_ms, "Fault: wait this long before each reply")->check(CountArg());
  cmd->add_option("--push", o.push_on_connect,
                  "Load: push this many messages (module 1, message 2, body {\"n\":i}) to every new "
                  "connection at once")
      ->check(CountArg());
  cmd->add_option("--seconds", args->seconds, "Stop after this many seconds (default: until interrupted)")
      ->check(SecondsArg());
  cmd->callback([args, &run] { run = [args] { return RunDevserver(*args); }; });
}

}  // namespace app
