#pragma once
// The file side of one download: a temporary file beside the destination that the body is
// appended to as it arrives, renamed over the destination only once complete and checked. What a stopped or
// failed transfer wrote stays in the temporary file for a resume; the installed file is never touched before
// the rename.
#include <cstdint>
#include <string>

namespace Kelmora {

class WebReqState {
 public:
  // Opens or creates the temporary file; throws std::runtime_error naming it on failure.
  explicit WebReqState(std::string destination_file);
  ~WebReqState();
  WebReqState(const WebReqState&) = delete;
  WebReqState& operator=(const WebReqState&) = delete;

  static std::string TempPath(const std::string& destination_file) { return destination_file + ".part"; }

  // Bytes the temporary file held when it was opened.
  int64_t HeldBytes() const { return held_; }
  // Keeps the first `offset` held bytes (a ranged answer) and appends after them.
  void ContinueFrom(int64_t offset);
  // Drops what the file held (a whole answer).
  void StartOver();
  void Write(const char* data, size_t size);
  // Closes the file; throws when what was written could not be.
  void Finish();
  const std::string& temp_path() const { return temp_; }
  // Renames the finished temporary file over the destination.
  void Install();
  // Closes and removes the temporary file.
  void Discard();

 private:
  [[noreturn]] void Fail(const char* operation, int err) const;
  void Close();
  std::string destination_, temp_;
  int fd_ = -1;
  int64_t held_ = 0;
};

}  // namespace Kelmora
