/*
 * Turns a package location into a byte source or an existence answer. Both entry points split the
 * location with Parse and then take one of three routes: a plain file, a file under a folder
 * standing where the archive would be, or an entry of a ZIP archive. An archive is opened and
 * closed again within the one call, so nothing stays open between calls.
 */
#include "engine/assets/package_files.h"

#include <zip.h>

#include <filesystem>
#include <string_view>

namespace engine {
namespace {

constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 31;

struct Location {
  std::string path;   // a file, or the archive of a jar URL
  std::string entry;  // inside the archive; empty for a plain file
};

Location Parse(const std::string& loc) {
  std::string_view s = loc;
  if (s.starts_with("jar:")) {
    s.remove_prefix(4);
    if (s.starts_with("file://")) s.remove_prefix(7);
    auto bang = s.find("!/");
    if (bang == std::string_view::npos) return {std::string(s), {}};
    return {std::string(s.substr(0, bang)), std::string(s.substr(bang + 2))};
  }
  if (s.starts_with("file://")) s.remove_prefix(7);
  return {std::string(s), {}};
}

std::unique_ptr<ByteSource> ReadZipEntry(const Location& l, std::string* error) {
  int err = 0;
  zip_t* z = zip_open(l.path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    *error = "cannot open the package archive " + l.path;
    return nullptr;
  }
  std::unique_ptr<ByteSource> out;
  zip_stat_t st;
  zip_stat_init(&st);
  // zip_stat can succeed without knowing the size, and the buffer below is sized from it, so the
  // valid flag is checked too.
  if (zip_stat(z, l.entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    *error = "no entry '" + l.entry + "' in " + l.path;
  } else if (st.size > kMaxEntryBytes) {
    *error = "entry '" + l.entry + "' is too large";
  } else if (zip_file_t* f = zip_fopen(z, l.entry.c_str(), 0)) {
    std::vector<uint8_t> bytes(st.size);
    // An empty entry skips the read, and its n = 0 still matches the size below.
    zip_int64_t n = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    if (n == zip_int64_t(bytes.size()))
      out = ByteSource::FromBytes(std::move(bytes));
    else
      *error = "cannot read entry '" + l.entry + "' of " + l.path;
  } else {
    *error = "cannot read entry '" + l.entry + "' of " + l.path;
  }
  zip_close(z);
  return out;
}

}  // namespace

std::unique_ptr<ByteSource> OpenPackageFile(const std::string& location, std::string* error) {
  Location l = Parse(location);
  if (l.entry.empty()) return ByteSource::OpenFile(l.path, error);
  std::error_code ec;
  // With `ec` a missing path is not an exception: it counts as no directory and goes on to the
  // archive route.
  if (std::filesystem::is_directory(l.path, ec)) return ByteSource::OpenFile(l.path + "/" + l.entry, error);
  return ReadZipEntry(l, error);
}

bool PackageFileExists(const std::string& location) {
  Location l = Parse(location);
  std::error_code ec;
  if (l.entry.empty()) return std::filesystem::is_regular_file(l.path, ec);
  if (std::filesystem::is_directory(l.path, ec))
    return std::filesystem::is_regular_file(l.path + "/" + l.entry, ec);
  int err = 0;
  zip_t* z = zip_open(l.path.c_str(), ZIP_RDONLY, &err);
  if (!z) return false;
  // The result is an index, so 0 is a hit and only a negative value means the entry is absent.
  bool found = zip_name_locate(z, l.entry.c_str(), 0) >= 0;
  zip_close(z);
  return found;
}

}  // namespace engine
