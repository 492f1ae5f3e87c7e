/*
 * Runs a real nginx as a child process for tests. The constructor prepares folders and, for https,
 * certificates, then tries up to five ports; each try writes a new configuration, spawns nginx and
 * polls until it is ready or has exited. The process id is the shared state: it is positive only
 * while there is a child to stop and reap. What the server answered is read back from its access
 * log, which is parsed afresh on each call.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; it is passed on so that nginx inherits the
// environment of the test.
extern char** environ;

namespace testsupport {
namespace {

// A file that can't be opened gives an empty string, which lets the start-up loop poll for a pid
// file that doesn't exist yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a command line through the shell; throws with its output when it fails. Test-side only,
// with arguments the test itself makes.
void Run(const std::string& command) {
  // The output is discarded, so the exception carries the command line only.
  const std::string full = command + " >/dev/null 2>&1";
  if (std::system(full.c_str()) != 0) throw std::runtime_error("Failed to run: " + command);
}

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The socket
// is closed again so that nginx can bind the port; another process may take it in between, which
// is why starting is retried. Returns 0 if binding or reading back fails.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Probes by connecting and closes at once, without sending a request.
bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// The paths and the name are put between single quotes in a shell command, so they must not
// contain one themselves. The key is written without a passphrase, because nobody is there to type
// it.
TestCa TestCa::Make(const std::string& dir, const std::string& name) {
  TestCa ca{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name + "' -keyout '" + ca.key +
      "' -out '" + ca.cert +
      "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  return ca;
}

NginxServer::NginxServer(NginxOptions options) : options_(std::move(options)) {
  // These must exist before nginx starts, as the configuration places its logs, pid file and
  // temporary files there.
  for (const char* sub : {"logs", "temp", "conf"}) std::filesystem::create_directories(dir_.path() / sub);
  if (options_.https) {
    const std::string d = dir_.file("conf");
    ca_ = TestCa::Make(d, "test-ca");
    std::ofstream(d + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                     "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    Run("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout '" + d + "/server.key' -out '" + d +
        "/server.csr'");
    Run("openssl x509 -req -in '" + d + "/server.csr' -CA '" + ca_.cert + "' -CAkey '" + ca_.key +
        "' -CAcreateserial -days 2 -extfile '" + d + "/san.ext' -out '" + d + "/server.crt'");
  }
  // Each attempt picks a new port, so a port lost to another process costs one attempt.
  for (int attempt = 0; attempt < 5; ++attempt)
    if (TryStart()) return;
  throw std::runtime_error("Failed to start nginx: " + ErrorLog());
}

// Runs before the members are destroyed, so nginx has ended by the time its folder is removed.
NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::base_url() const {
  return std::string(options_.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

// Needs the port to be chosen already. With no daemon and no master process, the spawned process
// is the server itself, so its id is the one to signal and wait for.
void NginxServer::WriteConfig() {
  const std::string d = dir_.str();
  const std::string root = options_.root;
  std::ofstream conf(d + "/conf/nginx.conf");
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/logs/nginx.pid;\n"
       << "error_log " << d << "/logs/error.log warn;\n"
       << "events { worker_connections 256; }\n"
       << "http {\n"
       << "  default_type application/octet-stream;\n  sendfile on;\n  keepalive_requests 100000;\n"
       << "  log_format probe '$request_method $request_uri $status \"$http_range\" $body_bytes_sent';\n"
       << "  access_log " << d << "/logs/access.log probe;\n";
  for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf << "  " << t << "_temp_path " << d << "/temp/" << t << ";\n";
  // An absent Range header reads as an empty string and gives a rate of 1 byte a second; with a
  // header the rate is 0, which nginx takes as unlimited.
  conf << "  map $http_range $stall_rate { \"\" 1; default 0; }\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << (options_.https ? " ssl" : "") << ";\n"
       << "    server_name localhost;\n    root " << root << ";\n";
  if (options_.https)
    conf << "    ssl_certificate " << d << "/conf/server.crt;\n    ssl_certificate_key " << d
         << "/conf/server.key;\n";
  // With the default stall of 65536 bytes, a plain request for a 100000-byte file gets 65536
  // quickly and the other 34464 at one byte a second.
  conf << "    location /stall/ { alias " << root << "/; limit_rate_after " << options_.stall_after
       << "; limit_rate $stall_rate; }\n"
       << "    location /norange/ { alias " << root << "/; max_ranges 0; limit_rate_after "
       << options_.stall_after << "; limit_rate $stall_rate; }\n"
       << "    location /slow/ { alias " << root << "/; limit_rate " << options_.slow_rate << "; }\n"
       << options_.extra_locations << "\n  }\n}\n";
}

bool NginxServer::TryStart() {
  port_ = FreeLoopbackPort();
  WriteConfig();
  const std::string prefix = dir_.str() + "/", conf = dir_.str() + "/conf/nginx.conf";
  const std::string errlog = dir_.str() + "/logs/startup.log";
  // The last option catches errors that nginx reports before it has read the log path from its
  // configuration.
  std::vector<std::string> args = {"/usr/sbin/nginx", "-p", prefix, "-c", conf, "-e", errlog};
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so that vector must stay unchanged until the
  // spawn. The list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  pid_ = pid;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: the port was taken, or a bad config
      // The wait has already reaped the child, so its id is forgotten and Stop won't signal a
      // process that may have reused it.
      pid_ = -1;
      return false;
    }
    // nginx writes its pid file only once it holds its port; until then a listener there is not it.
    if (ReadAll(dir_.file("logs/nginx.pid")).find(std::to_string(pid_)) == 0 && Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still running after ten seconds but not ready: it is ended before the next attempt overwrites
  // the id.
  Stop();
  return false;
}

void NginxServer::Stop() {
  // Makes a second call harmless, and keeps -1 away from kill, where it would mean every process
  // the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Zero means the child is still running. After five seconds it is killed outright, and the
  // blocking wait then reaps it.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::vector<NginxRequest> NginxServer::Requests() const {
  std::vector<NginxRequest> out;
  std::istringstream in(ReadAll(dir_.file("logs/access.log")));
  std::string line;
  while (std::getline(in, line)) {
    NginxRequest r;
    std::istringstream fields(line);
    fields >> r.method >> r.uri >> r.status;
    // A line such as GET /stall/a.bin 206 "bytes=100-" 900 splits at its first and last quote: the
    // range is bytes=100- and the number after the closing quote is 900. nginx logs an absent
    // header as "-", which becomes an empty range.
    const auto open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open) {
      r.range = line.substr(open + 1, close - open - 1);
      if (r.range == "-") r.range.clear();
      r.bytes_sent = std::atoll(line.c_str() + close + 1);
    }
    out.push_back(r);
  }
  return out;
}

// On a timeout the latest list is returned even though the condition doesn't hold, so the caller
// still has to check it.
std::vector<NginxRequest> NginxServer::WaitForRequests(
    const std::function<bool(const std::vector<NginxRequest>&)>& done) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<NginxRequest> requests = Requests();
  while (!done(requests) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    requests = Requests();
  }
  return requests;
}

std::vector<NginxRequest> NginxServer::WaitForRequests(size_t at_least) const {
  return WaitForRequests([at_least](const std::vector<NginxRequest>& r) { return r.size() >= at_least; });
}

// Either log may be missing, for example when nginx never got as far as opening it, and then adds
// nothing.
std::string NginxServer::ErrorLog() const {
  return ReadAll(dir_.file("logs/error.log")) + ReadAll(dir_.file("logs/startup.log"));
}

}  // namespace testsupport
