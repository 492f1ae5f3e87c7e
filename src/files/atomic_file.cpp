/*
 * Collects output in a temporary file and moves it onto the target in Commit. The constructor
 * opens the file, Write may then be called repeatedly, and Commit may be called once. When an
 * exception ends the sequence early, the destructor cleans up.
 */
#include "files/atomic_file.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "files/write_faults.h"

namespace Kelmora {
namespace {
std::atomic<unsigned> g_sequence{0};
}

AtomicFileWriter::AtomicFileWriter(std::string target) : target_(std::move(target)) {
  const std::filesystem::path path(target_);
  // Shortened so a name near the file-name length limit still leaves room for the suffix.
  const std::string stem =
      "." + path.filename().string().substr(0, 200) + "." + std::to_string(getpid()) + "-";
  // "x": exclusive create, so two writers never share a temporary file.
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    // The same directory keeps the later rename within one file system. For "data/a.json", process
    // 42 and sequence 0 this gives "data/.a.json.42-0.tmp".
    temp_ = (path.parent_path() / (stem + std::to_string(g_sequence.fetch_add(1)) + ".tmp")).string();
    file_ = std::fopen(temp_.c_str(), "wbx");
    // Only a name already taken is worth another number; other errors would repeat.
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) {
    temp_.clear();
    Fail("create", errno);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_) std::fclose(file_);
  if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
}

void AtomicFileWriter::Fail(const char* operation, int err) {
  throw std::runtime_error(fmt::format("Failed to {} '{}': {}.", operation, target_, std::strerror(err)));
}

void AtomicFileWriter::Write(const void* data, size_t size) {
  if (size == 0) return;
  if (!file_) throw std::logic_error("AtomicFileWriter: write after commit");
  if (const int err = WriteFaults::For(target_)) Fail("write", err);
  if (std::fwrite(data, 1, size, file_) != size) Fail("write", errno);
}

void AtomicFileWriter::Commit() {
  if (!file_) throw std::logic_error("AtomicFileWriter: committed twice");
  std::FILE* f = file_;
  // Cleared before anything can throw, so the destructor does not close the file a second time.
  file_ = nullptr;
  if (const int err = WriteFaults::For(target_)) {
    std::fclose(f);
    Fail("write", err);
  }
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  // Saved because fclose may overwrite errno. fclose comes first in the condition below so that it
  // runs even after a failed flush.
  const int flush_err = errno;
  if (std::fclose(f) != 0 || !flushed) Fail("write", flushed ? errno : flush_err);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
  // Set only after the rename; until then the destructor still removes the temporary file.
  committed_ = true;
}

void AtomicFileWriter::WriteWhole(const std::string& target, std::string_view content) {
  AtomicFileWriter writer(target);
  writer.Write(content);
  writer.Commit();
}

}  // namespace Kelmora
