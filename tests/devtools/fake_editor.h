#pragma once
// The editor's side of a remote debugger: accepts one connection on a loopback port, reads
// its first line and answers "go". Kept apart from the binding's headers, whose namespace
// shares its name with the socket call.
#include <string>
#include <thread>

namespace testsupport {

class FakeEditor {
 public:
  FakeEditor();
  ~FakeEditor();
  int port() const { return port_; }
  // Waits for the connection to end; the line the debugger sent.
  std::string Heard();

 private:
  int fd_ = -1, port_ = 0;
  std::thread thread_;
  std::string heard_;
};

}  // namespace testsupport
