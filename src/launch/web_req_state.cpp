/*
 * Keeps a partly downloaded body and the record of its origin on disk, so that a later run can go
 * on with it. The constructor opens the temporary file with its old bytes intact and reads the
 * record; comparing that record with the next transfer is left to the caller. ContinueFrom,
 * StartOver or DropHeld must come before the first Write, because the descriptor starts at offset
 * 0 and would overwrite held bytes. Finish closes with an error check, then Install or Discard
 * ends the pair of files. The destructor merely closes, which leaves both for a resume.
 */
#include "launch/web_req_state.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "files/atomic_file.h"
#include "files/write_faults.h"

namespace Kelmora {
namespace {

constexpr const char* kRecordMagic = "kelmora-part 1";

// Expects the four lines WriteRecord produces, magic first. A missing file, another magic or a
// short file gives nullopt, so half a record is never returned; an empty line still counts as a
// read field.
std::optional<WebReqState::Record> ReadRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, md5, url, validator;
  if (!in || !std::getline(in, magic) || magic != kRecordMagic || !std::getline(in, md5) ||
      !std::getline(in, url) || !std::getline(in, validator))
    return std::nullopt;
  return WebReqState::Record{md5, url, validator};
}

}  // namespace

WebReqState::WebReqState(std::string destination_file)
    : destination_(std::move(destination_file)), temp_(TempPath(destination_)) {
  // There is no O_TRUNC here: the bytes of a stopped transfer must survive the open, and fstat
  // below measures them.
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("open", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("read the size of", errno);
  held_ = st.st_size;
  record_ = ReadRecord(RecordPath(destination_));
}

WebReqState::~WebReqState() { Close(); }

void WebReqState::WriteRecord(const std::string& destination_file, const Record& r) {
  // A line break would end a field early: such a record is simply not written.
  for (const std::string* f : {&r.md5, &r.url, &r.validator})
    if (f->find_first_of("\r\n") != std::string::npos) return;
  AtomicFileWriter::WriteWhole(RecordPath(destination_file),
                               fmt::format("{}\n{}\n{}\n{}\n", kRecordMagic, r.md5, r.url, r.validator));
}

// Both names lie in the same directory, so the rename swaps the file in one step and a reader
// finds either the old or the new one whole.
void WebReqState::InstallStaged(const std::string& destination_file) {
  const std::string staged = StagedPath(destination_file);
  if (std::rename(staged.c_str(), destination_file.c_str()) != 0)
    throw std::runtime_error(
        fmt::format("Failed to replace '{}' with '{}': {}.", destination_file, staged, std::strerror(errno)));
}

void WebReqState::Fail(const char* operation, int err) const {
  throw std::runtime_error(fmt::format("Failed to {} '{}': {}.", operation, temp_, std::strerror(err)));
}

void WebReqState::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The reset makes a second call do nothing, as when the destructor runs after Install or
  // Discard.
  fd_ = -1;
}

// Cuts the tail, then moves the position, which ftruncate leaves alone. With 1000 bytes held and
// an offset of 600, bytes 600 to 999 go and the next Write lands at 600. The offset must not
// exceed the held size, or the gap would be filled with zeros.
void WebReqState::ContinueFrom(int64_t offset) {
  if (::ftruncate(fd_, offset) != 0 || ::lseek(fd_, offset, SEEK_SET) < 0) Fail("resume", errno);
}

void WebReqState::Truncate() {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) Fail("truncate", errno);
}

void WebReqState::StartOver(const Record& record) {
  Truncate();
  // The record first: a file killed mid-transfer is always known for what it is.
  WriteRecord(destination_, record);
  record_ = record;
}

void WebReqState::DropHeld() {
  // Emptied before the record goes: a stop between the two steps leaves a record over an empty
  // file, not bytes of unknown origin.
  Truncate();
  std::remove(RecordPath(destination_).c_str());
  held_ = 0;
  record_.reset();
}

void WebReqState::Write(const char* data, size_t size) {
  if (const int err = WriteFaults::For(temp_)) Fail("write", err);
  // Straight to the file: what arrived survives the process being killed.
  while (size > 0) {
    // A write may take less than it was given: if 4096 of 8192 bytes go out, the loop sends the
    // other 4096. EINTR means that a signal came before any byte was taken, so the same call is
    // repeated.
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write", errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WebReqState::Finish() {
  const int fd = fd_;
  // Cleared before the close, so that a failed close is not repeated by Close on a number that may
  // by then belong to another file.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) Fail("write", errno);
}

void WebReqState::Install(bool staged) {
  Close();
  const std::string target = staged ? StagedPath(destination_) : destination_;
  if (std::rename(temp_.c_str(), target.c_str()) != 0)
    throw std::runtime_error(
        fmt::format("Failed to replace '{}' with '{}': {}.", target, temp_, std::strerror(errno)));
  // The record goes only after the rename has worked; a failed rename leaves both files in place.
  std::remove(RecordPath(destination_).c_str());
}

void WebReqState::Discard() {
  Close();
  std::remove(temp_.c_str());
  std::remove(RecordPath(destination_).c_str());
}

}  // namespace Kelmora
