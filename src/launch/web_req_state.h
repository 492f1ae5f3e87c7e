#pragma once
// The file side of one download: a temporary file beside the destination that the body is
// appended to as it arrives, renamed over the destination (or to a staged name) only once complete
// and checked. What a stopped or failed transfer wrote stays in the temporary file for a resume,
// with a side record of what it is a part of: the expected MD5, the URL and the server's validator.
// A held file whose record does not match the next transfer is dropped, never resumed.
#include <cstdint>
#include <optional>
#include <string>

namespace Kelmora {

class WebReqState {
 public:
  // What a temporary file is a part of.
  struct Record {
    std::string md5;        // expected MD5; empty when none was known
    std::string url;        // the URL without its time stamp
    std::string validator;  // the server's ETag or Last-Modified, for If-Range; may be empty
    bool operator==(const Record&) const = default;
  };

  // Opens or creates the temporary file; throws std::runtime_error naming it on failure.
  explicit WebReqState(std::string destination_file);
  ~WebReqState();
  WebReqState(const WebReqState&) = delete;
  WebReqState& operator=(const WebReqState&) = delete;

  static std::string TempPath(const std::string& destination_file) { return destination_file + ".part"; }
  static std::string RecordPath(const std::string& destination_file) { return destination_file + ".part.id"; }
  // Where a staged file waits for InstallStaged.
  static std::string StagedPath(const std::string& destination_file) { return destination_file + ".staged"; }
  // Writes the side record of a temporary file (also used by tests to leave one behind).
  static void WriteRecord(const std::string& destination_file, const Record& record);
  // Renames a staged file over its destination; throws std::runtime_error naming both.
  static void InstallStaged(const std::string& destination_file);

  // Bytes the temporary file held when it was opened, and its record (none when absent or unreadable).
  int64_t HeldBytes() const { return held_; }
  const std::optional<Record>& HeldRecord() const { return record_; }
  // Keeps the first `offset` held bytes (a ranged answer) and appends after them.
  void ContinueFrom(int64_t offset);
  // Drops what the file held and records what it now holds a part of (a whole answer).
  void StartOver(const Record& record);
  // Drops what the file held and its record (nothing known to resume).
  void DropHeld();
  void Write(const char* data, size_t size);
  // Closes the file; throws when what was written could not be.
  void Finish();
  const std::string& temp_path() const { return temp_; }
  // Renames the finished temporary file over the destination, or to its staged name.
  void Install(bool staged = false);
  // Closes and removes the temporary file and its record.
  void Discard();

 private:
  [[noreturn]] void Fail(const char* operation, int err) const;
  void Close();
  void Truncate();
  std::string destination_, temp_;
  int fd_ = -1;
  int64_t held_ = 0;
  std::optional<Record> record_;
};

}  // namespace Kelmora
