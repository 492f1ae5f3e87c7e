/*
 * Static helpers for files, preferences, device data and time, registered by name for callers that
 * go through reflection. File reads share OpenForReading, so directories and unopenable paths fail
 * with the same wording. Md5Hex does the hashing for two wrappers that differ only in how they
 * report failure. Whole-file writes go through AtomicFileWriter.
 */
#include "files/file_utility.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/clipboard.h"
#include "engine/core/log.h"
#include "engine/store/prefs_store.h"
#include "files/atomic_file.h"
#include "files/md5_stream.h"

namespace Kelmora {

ENGINE_DEFINE_TYPE(FileUtility, "Kelmora.FileUtility")

namespace fs = std::filesystem;

namespace {

std::ifstream OpenForReading(const std::string& path) {
  std::error_code ec;
  // Tested first because opening a directory as a stream can succeed on some platforms and fail
  // only at the first read.
  if (fs::is_directory(path, ec))
    throw std::runtime_error(fmt::format("Failed to open '{}': is a directory.", path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("Failed to open '{}': {}.", path, std::strerror(errno)));
  return in;
}

std::string Md5Hex(const std::string& path) {
  std::ifstream in = OpenForReading(path);
  Md5Stream md5;
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the fail bit, yet its bytes still count. A
    // file of 150,000 bytes arrives as 65,536, 65,536 and 18,928.
    if (in.gcount() > 0) md5.Update(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end also leaves the stream false; only bad() marks a real read error.
  if (in.bad()) throw std::runtime_error(fmt::format("Failed to read '{}': {}.", path, std::strerror(errno)));
  return md5.HexDigest();
}

constexpr std::string_view kMd5Failure = "md5file() fail, error:";

}  // namespace

// Creates missing parents too. An existing directory is no error; other failures throw
// std::filesystem::filesystem_error.
void FileUtility::CreateDirectory(const std::string& dir_path) { fs::create_directories(dir_path); }

bool FileUtility::IsDirectoryExist(const std::string& dir_path) {
  std::error_code ec;
  return fs::is_directory(dir_path, ec);
}

void FileUtility::DeleteFile(const std::string& dir_path) {
  std::error_code ec;
  // Does not follow links: a link to a directory passes the directory test below and only the link
  // is removed. A status that cannot be read counts as missing.
  const auto status = fs::symlink_status(dir_path, ec);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status))
    throw std::runtime_error(fmt::format("Failed to delete '{}': is a directory.", dir_path));
  fs::remove(dir_path);
}

bool FileUtility::IsFileExist(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void FileUtility::CopyWord(const std::string& str) { engine::Clipboard::Set(str); }

std::string FileUtility::GetJsonFiles(const std::string& dir_path) {
  std::vector<std::string> found;
  // Throws if the directory cannot be opened. The iteration order is unspecified, hence the sort
  // below.
  for (const auto& entry : fs::directory_iterator(dir_path)) {
    const std::string name = entry.path().filename().string();
    // The suffix test is case-sensitive, so "A.JSON" is left out.
    if (entry.is_regular_file() && name.ends_with(".json"))
      found.push_back((fs::path(dir_path) / name).string());
  }
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const auto& path : found) {
    // Nothing is quoted, so a caller that splits the result needs paths without spaces. No matches
    // give an empty string.
    if (!joined.empty()) joined += ' ';
    joined += path;
  }
  return joined;
}

// Ends in a slash so that a relative path can be appended directly.
std::string FileUtility::StreamingPath() { return engine::Application::streamingAssetsPath() + "/"; }

void FileUtility::SetFileContent(const std::string& file_path, const std::string& content) {
  AtomicFileWriter::WriteWhole(file_path, content);
}

std::string FileUtility::GetFileContent(const std::string& file_path) {
  std::ifstream in = OpenForReading(file_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw std::runtime_error(fmt::format("Failed to read '{}': {}.", file_path, std::strerror(errno)));
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::string FileUtility::GetDeviceID() { return engine::Application::deviceUniqueIdentifier(); }

std::string FileUtility::GetDviceInfo() { return engine::Application::deviceModel(); }

int64_t FileUtility::GetCurrentTimeStamp() {
  using namespace std::chrono;
  // Milliseconds since the Unix epoch, rounded to the nearest rather than cut off: 1.6 ms becomes
  // 2.
  return round<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void FileUtility::SetPlayerPrefsValue(const std::string& key, int value) {
  engine::PlayerPrefs::SetInt(key, value);
}

// The default of 0 means a missing key looks the same as a stored 0.
int FileUtility::GetPlayerPrefsValue(const std::string& key) { return engine::PlayerPrefs::GetInt(key, 0); }

std::string FileUtility::BuildFileMd5(const std::string& filePath) {
  try {
    return Md5Hex(filePath);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(kMd5Failure) + e.what());
    // Callers must treat the empty string as failure, since a real digest has 32 characters, even
    // for an empty file.
    return "";
  }
}

std::string FileUtility::GetFileMD5(const std::string& file_path) {
  try {
    return Md5Hex(file_path);
  } catch (const std::exception& e) {
    // Rethrown with the shared prefix and without logging, which leaves reporting to the caller.
    throw std::runtime_error(std::string(kMd5Failure) + e.what());
  }
}

// Tells the pointer size of this build, not what the device could run.
bool FileUtility::Is64bit() { return sizeof(void*) == 8; }

// The strings are the names callers look up, so each must keep its exact spelling, "GetDviceInfo"
// included, even if the C++ method is renamed.
void FileUtility::Reflect(engine::ClassBuilder<FileUtility>& c) {
  c.StaticMethod("CreateDirectory", &FileUtility::CreateDirectory);
  c.StaticMethod("IsDirectoryExist", &FileUtility::IsDirectoryExist);
  c.StaticMethod("DeleteFile", &FileUtility::DeleteFile);
  c.StaticMethod("IsFileExist", &FileUtility::IsFileExist);
  c.StaticMethod("CopyWord", &FileUtility::CopyWord);
  c.StaticMethod("GetJsonFiles", &FileUtility::GetJsonFiles);
  c.StaticMethod("StreamingPath", &FileUtility::StreamingPath);
  c.StaticMethod("SetFileContent", &FileUtility::SetFileContent);
  c.StaticMethod("GetFileContent", &FileUtility::GetFileContent);
  c.StaticMethod("GetDeviceID", &FileUtility::GetDeviceID);
  c.StaticMethod("GetDviceInfo", &FileUtility::GetDviceInfo);
  c.StaticMethod("GetCurrentTimeStamp", &FileUtility::GetCurrentTimeStamp);
  c.StaticMethod("SetPlayerPrefsValue", &FileUtility::SetPlayerPrefsValue);
  c.StaticMethod("GetPlayerPrefsValue", &FileUtility::GetPlayerPrefsValue);
  c.StaticMethod("BuildFileMd5", &FileUtility::BuildFileMd5);
  c.StaticMethod("GetFileMD5", &FileUtility::GetFileMD5);
  c.StaticMethod("Is64bit", &FileUtility::Is64bit);
}

}  // namespace Kelmora
