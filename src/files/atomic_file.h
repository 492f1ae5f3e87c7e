#pragma once
// Writes a file under a temporary name beside its target and renames it over the target only
// once complete, so a failed or interrupted write never leaves a partial file under the final name.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace Kelmora {

class AtomicFileWriter {
 public:
  // Opens the temporary file; throws std::runtime_error naming the target on failure.
  explicit AtomicFileWriter(std::string target);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(const void* data, size_t size);
  void Write(std::string_view data) { Write(data.data(), data.size()); }
  // Closes the file and renames it to the target, replacing any file there.
  void Commit();

  // Writes the whole content in one go.
  static void WriteWhole(const std::string& target, std::string_view content);

 private:
  [[noreturn]] void Fail(const char* operation, int err);
  std::string target_, temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace Kelmora
