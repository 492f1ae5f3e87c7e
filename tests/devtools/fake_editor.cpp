/*
 * Plays the editor's end of one debugger connection on a background thread. The constructor has
 * the port listening before it returns, so a client may connect at once. The thread fills heard_,
 * which is read after joining it.
 */
#include "devtools/fake_editor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

FakeEditor::FakeEditor() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the system for a free one; getsockname then reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 1) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("FakeEditor: cannot listen on loopback");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char ch;
    while (read(c, &ch, 1) == 1 && ch != '\n') heard_ += ch;
    (void)!write(c, "go\n", 3);
    close(c);
  });
}

FakeEditor::~FakeEditor() {
  // On Linux this wakes a thread still blocked in accept, so the join below can end even if nobody
  // connected.
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  if (thread_.joinable()) thread_.join();
}

std::string FakeEditor::Heard() {
  // Joining makes heard_ complete and visible here; a second call skips it and returns the same
  // line.
  if (thread_.joinable()) thread_.join();
  return heard_;
}

}  // namespace testsupport
