#include "launch/web_req_state.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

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
  md5_.Reset();
  std::vector<char> buffer(64 * 1024);
  int64_t at = 0;
  while (at < offset) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(offset - at, static_cast<int64_t>(buffer.size())));
    const ssize_t got = ::pread(fd_, buffer.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) Fail("read", got < 0 ? errno : EIO);
    md5_.Update(buffer.data(), static_cast<size_t>(got));
    at += got;
  }
  if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) < 0) Fail("resume", errno);
}

void WebReqState::StartOver() {
  md5_.Reset();
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) Fail("truncate", errno);
}

void WebReqState::Write(const char* data, size_t size) {
  md5_.Update(data, size);
  // Straight to the file: what arrived survives the process being killed.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write", errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::string WebReqState::Finish() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("write", errno);
  return md5_.HexDigest();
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
