#include "launch/web_req_state.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Kelmora {

WebReqState::WebReqState(std::string destination_file)
    : destination_(std::move(destination_file)), temp_(TempPath(destination_)) {
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("open", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("read the size of", errno);
  held_ = st.st_size;
}

WebReqState::~WebReqState() { Close(); }

void WebReqState::Fail(const char* operation, int err) const {
  throw std::runtime_error(fmt::format("Failed to {} '{}': {}.", operation, temp_, std::strerror(err)));
}

void WebReqState::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void WebReqState::ContinueFrom(int64_t offset) {
  if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) < 0) Fail("resume", errno);
}

void WebReqState::StartOver() {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) Fail("truncate", errno);
}

void WebReqState::Write(const char* data, size_t size) {
  // Straight to the file: what arrived survives the process being killed.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write", errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WebReqState::Finish() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) Fail("write", errno);
}

void WebReqState::Install() {
  Close();
  if (std::rename(temp_.c_str(), destination_.c_str()) != 0)
    throw std::runtime_error(
        fmt::format("Failed to replace '{}' with '{}': {}.", destination_, temp_, std::strerror(errno)));
}

void WebReqState::Discard() {
  Close();
  std::remove(temp_.c_str());
}

}  // namespace Kelmora
