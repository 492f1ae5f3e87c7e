/*
 * Inflates zlib data through a chain of standard streams and unpacks ZIP archives entry by entry.
 * DecompressBytes wraps the caller's bytes in a read buffer, deCompressStream pushes them with
 * CopyStream through an InflateStream into a string stream, and Finish then confirms that the end
 * of the zlib data was reached. UnZipFile checks each entry name against the output root, creates
 * the directories and hands the content to ExtractEntry, which writes through an AtomicFileWriter.
 * Failures detected here are thrown as std::runtime_error, apart from a missing archive and
 * refused names, which are logged.
 */
#include "files/zip_utility.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/core/log.h"
#include "files/atomic_file.h"

namespace Kelmora {
namespace {

namespace fs = std::filesystem;

constexpr std::streamsize kCopyChunk = 2000;
constexpr size_t kUnzipChunk = 2048;

// A read-only stream over bytes the caller owns.
class MemoryReadBuf : public std::streambuf {
 public:
  explicit MemoryReadBuf(std::string_view bytes) {
    // setg takes mutable pointers, but the bytes are only read. underflow is not overridden, so
    // the stream ends once this area is used up.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// An output stream that inflates what is written to it into another stream. Errors are thrown
// from the write itself (badbit is in the exception mask, so the stream passes them on).
class InflateBuf : public std::streambuf {
 public:
  InflateBuf(std::ostream& out, size_t limit) : out_(out), left_(limit) {
    // A constructor that throws skips the destructor, so inflateEnd runs only for an inflater that
    // did start.
    if (inflateInit(&z_) != Z_OK) throw std::runtime_error("Failed to start a zlib inflater.");
  }
  ~InflateBuf() override { inflateEnd(&z_); }

  // Call this after the last write: Inflate cannot tell a truncated stream from one whose next
  // chunk is still to come.
  void Finish() {
    if (!ended_) throw std::runtime_error("Failed to inflate: the zlib stream is incomplete.");
    out_.flush();
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Inflate either takes all n bytes or throws, so a short count is never reported.
    Inflate(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    Inflate(&c, 1);
    return ch;
  }

 private:
  // Feeds one piece of input and drains the output in 16 KiB steps. The zlib state carries over
  // between calls, so the stream may be cut at any byte.
  void Inflate(const char* data, size_t size) {
    if (size == 0) return;
    if (ended_) throw std::runtime_error("Failed to inflate: data follows the end of the zlib stream.");
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    char buffer[16 * 1024];
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(buffer);
      z_.avail_out = sizeof buffer;
      const int ret = inflate(&z_, Z_NO_FLUSH);
      const size_t produced = sizeof buffer - z_.avail_out;
      // Compared before the subtraction because left_ is unsigned and would wrap. With a limit of
      // 20000, a full first step of 16384 leaves 3616; a second step producing 4000 then throws
      // before any of it is written.
      if (produced > left_)
        throw std::runtime_error("Failed to inflate: the inflated data is larger than allowed.");
      left_ -= produced;
      if (produced > 0 && !out_.write(buffer, static_cast<std::streamsize>(produced)))
        throw std::runtime_error("Failed to inflate: the destination stream refused the data.");
      if (ret == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_in > 0)
          throw std::runtime_error("Failed to inflate: data follows the end of the zlib stream.");
        return;
      }
      if (ret == Z_NEED_DICT)
        throw std::runtime_error("Failed to inflate: the stream needs a preset dictionary.");
      // Z_BUF_ERROR only means that no progress was possible, as when the output filled up exactly
      // on the last input byte and the extra round finds nothing more to do.
      if (ret != Z_OK && ret != Z_BUF_ERROR)
        throw std::runtime_error(fmt::format("Failed to inflate: {}.", z_.msg ? z_.msg : zError(ret)));
      // Everything consumed and the output not full: the inflater wants more input.
      if (z_.avail_in == 0 && z_.avail_out > 0) return;
    }
  }

  std::ostream& out_;
  size_t left_;
  z_stream z_{};
  bool ended_ = false;
};

class InflateStream : public std::ostream {
 public:
  // The base is constructed before buf_, so it starts without a buffer. Setting rdbuf in the body
  // also clears the badbit that a null buffer causes; exceptions() would throw at once if it were
  // still set.
  InflateStream(std::ostream& out, size_t limit) : std::ostream(nullptr), buf_(out, limit) {
    rdbuf(&buf_);
    exceptions(std::ios::badbit);
  }
  void Finish() { buf_.Finish(); }

 private:
  InflateBuf buf_;
};

// True when the (separator-normalised) entry name would land outside the output directory.
bool ClimbsOut(std::string_view name) {
  if (name.starts_with('/')) return true;
  // A drive prefix such as "C:" is refused whatever the platform.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return true;
  size_t start = 0;
  // Compares whole segments: "a/../b" is refused, "a..b/c" passes. After the last slash, find
  // gives npos, min turns that into the size, and start then moves past the size and ends the
  // loop.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Leaves one separator to look for, so that "a\..\b" becomes "a/../b" before ClimbsOut judges it.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

using ArchivePtr = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using EntryPtr = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

ArchivePtr OpenArchive(const std::string& path) {
  int code = 0;
  // The archive is only read, so the deleter discards the handle and has no changes to write back.
  ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &code), &zip_discard);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(fmt::format("Failed to open archive '{}': {}.", path, reason));
  }
  return archive;
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& entry_name,
                  const std::string& zip_path, const std::string& target) {
  EntryPtr entry(zip_fopen_index(archive, index, 0), &zip_fclose);
  if (!entry)
    throw std::runtime_error(
        fmt::format("Failed to unpack '{}' from '{}': {}.", entry_name, zip_path, zip_strerror(archive)));
  AtomicFileWriter out(target);
  char buffer[kUnzipChunk];
  zip_int64_t n;
  while ((n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) out.Write(buffer, static_cast<size_t>(n));
  // A negative count is a read or checksum error. Throwing here skips Commit, so the incomplete
  // content does not take the target's name.
  if (n < 0)
    throw std::runtime_error(fmt::format("Failed to unpack '{}' from '{}': {}.", entry_name, zip_path,
                                         zip_file_strerror(entry.get())));
  out.Commit();
}

}  // namespace

std::string ZipUtility::DecompressBytes(std::span<const uint8_t> bytes) {
  return DecompressBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ZipUtility::DecompressBytes(std::string_view bytes, size_t max_output) {
  MemoryReadBuf source_buf(bytes);
  std::istream source(&source_buf);
  std::stringstream inflated = deCompressStream(source, max_output);
  std::string text = std::move(inflated).str();
  engine::Log::Info(fmt::format("Decompress {} => {}", bytes.size(), text.size()));
  return text;
}

std::stringstream ZipUtility::deCompressStream(std::istream& sourceStream, size_t max_output) {
  std::stringstream result(std::ios::in | std::ios::out | std::ios::binary);
  InflateStream inflater(result, max_output);
  CopyStream(sourceStream, inflater);
  inflater.Finish();
  // Moves only the read position; str() in DecompressBytes still returns the whole text.
  result.seekg(0, std::ios::end);
  return result;
}

void ZipUtility::CopyStream(std::istream& input, std::ostream& output) {
  char buffer[kCopyChunk];
  for (;;) {
    input.read(buffer, kCopyChunk);
    const std::streamsize n = input.gcount();
    // The count decides, not the stream state, because a short last read sets failbit yet delivers
    // bytes: 4500 bytes arrive as 2000, 2000 and 500, and the next read yields 0.
    if (n <= 0) break;
    if (!output.write(buffer, n))
      throw std::runtime_error("Failed to copy a stream: the output refused the data.");
  }
  // The count is 0 at the end of the input and after a failed read alike; badbit tells them apart.
  if (input.bad()) throw std::runtime_error("Failed to copy a stream: the input could not be read.");
  output.flush();
}

void ZipUtility::UnZipFile(const std::string& zipPath, const std::string& outPath,
                           const std::string& directoryName) {
  std::error_code ec;
  // With the error code overload, a path that cannot be examined counts as not found instead of
  // throwing.
  if (!fs::is_regular_file(zipPath, ec)) {
    engine::Log::Error("没找到该文件 ： " + zipPath);
    return;
  }
  ArchivePtr archive = OpenArchive(zipPath);
  // Entry names are appended to the root, so it must end with a separator to keep them inside it.
  std::string root = Slashed(outPath);
  // An empty root stays empty, which keeps the targets relative to the working directory; a slash
  // would make them absolute.
  if (!root.empty() && !root.ends_with('/')) root += '/';

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!raw)
      throw std::runtime_error(
          fmt::format("Failed to read entry {} of '{}': {}.", i, zipPath, zip_strerror(archive.get())));
    const std::string entry_name = raw;
    const std::string name = Slashed(entry_name);
    if (ClimbsOut(name)) {
      engine::Log::Error(fmt::format("Refused archive entry '{}' of '{}': it leads outside '{}'.", entry_name,
                                     zipPath, outPath));
      continue;
    }
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name is the file
    // part. "ui/" gives an empty part, which marks a directory.
    const std::string file_part = name.substr(name.rfind('/') + 1);
    const std::string target = root + name;
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash);
    if (!directory.empty()) fs::create_directories(directory);
    // Directory entries, and (as the script archive has always been read) one-character file
    // names, only create their directory.
    if (file_part.size() > 1) ExtractEntry(archive.get(), index, entry_name, zipPath, target);
  }
  engine::Log::Info("解压完成");
}

}  // namespace Kelmora
