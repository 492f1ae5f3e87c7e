/*
 * Publishes a directory as static files over HTTP on the loopback interface. The subcommand's
 * callback only stores an action in `run`; serving starts when main calls it. From then on a
 * second thread handles requests while the calling thread waits for a signal or the time limit,
 * then stops the server and joins that thread.
 */
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/commands.h"

namespace app {
namespace {

struct ServeArgs {
  std::string dir;
  int port = 0;
  double seconds = 0;
};

// Serves the update tree on loopback until SIGINT or SIGTERM (or for `seconds`, when given).
int RunServe(const ServeArgs& args) {
  std::error_code ec;
  if (!std::filesystem::is_directory(args.dir, ec))
    throw std::runtime_error("Failed to serve '" + args.dir + "': not a directory.");
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads exist, so they inherit the mask and only sigtimedwait sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  // Static files with byte ranges; the library refuses paths that climb out of the tree.
  if (!server.set_mount_point("/", args.dir))
    throw std::runtime_error("Failed to serve '" + args.dir + "': cannot mount it.");
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::printf("serve %s %s %d\n", req.method.c_str(), req.target.c_str(), res.status);
    std::fflush(stdout);
  });
  const std::string host = "127.0.0.1";
  int port = args.port;
  // Port 0 lets the system choose, and `port` then holds the number chosen. A failed bind ends as
  // -1 on either path, so the one check below covers both.
  if (port == 0) {
    port = server.bind_to_any_port(host);
  } else if (!server.bind_to_port(host, port)) {
    port = -1;
  }
  if (port < 0)
    throw std::runtime_error("Failed to serve on " + host + ":" + std::to_string(args.port) + ".");
  std::thread listener([&server] { server.listen_after_bind(); });
  std::printf("serve listening on %s:%d\n", host.c_str(), port);
  std::fflush(stdout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.seconds);
  for (;;) {
    // Each wait lasts at most 200 ms, so a time limit is noticed slightly late: with --seconds 1
    // the loop ends between 1.0 and about 1.2 s. A signal returns its positive number; a timeout
    // returns -1 and goes round again.
    timespec wait{0, 200 * 1000 * 1000};
    if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) break;
    if (args.seconds > 0 && std::chrono::steady_clock::now() >= until) break;
  }
  server.stop();
  listener.join();
  std::printf("serve stopped\n");
  return 0;
}

}  // namespace

void AddServeCommand(CLI::App& cli, CommandResult& run) {
  // Shared, because parsing writes into these fields after this function has returned; the
  // callback and the stored action each keep them alive.
  auto args = std::make_shared<ServeArgs>();
  auto* cmd = cli.add_subcommand("serve", "Serve an update tree over HTTP on a loopback port");
  cmd->add_option("dir", args->dir, "The update tree (the folder holding version.txt)")->required();
  cmd->add_option("--port", args->port, "Port to listen on (0: a free port, printed at start)")
      ->capture_default_str();
  cmd->add_option("--seconds", args->seconds, "Stop after this many seconds (default: until interrupted)");
  cmd->callback([args, &run] { run = [args] { return RunServe(*args); }; });
}

}  // namespace app
