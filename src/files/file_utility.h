#pragma once
// File, path, time and device helpers used by the launch and called by the scripts directly.
#include <cstdint>
#include <string>

#include "engine/core/reflection.h"

namespace Kelmora {

class FileUtility : public engine::Object {
  ENGINE_OBJECT(FileUtility, engine::Object)

 public:
  static void CreateDirectory(const std::string& dir_path);
  static bool IsDirectoryExist(const std::string& dir_path);
  // The argument names a file; a missing file is not an error.
  static void DeleteFile(const std::string& dir_path);
  static bool IsFileExist(const std::string& path);
  static void CopyWord(const std::string& str);
  // Full paths of the "*.json" files directly inside the directory, sorted, joined with " ".
  static std::string GetJsonFiles(const std::string& dir_path);
  static std::string StreamingPath();
  // UTF-8 without byte-order mark; the old file is replaced only once the new one is complete.
  static void SetFileContent(const std::string& file_path, const std::string& content);
  // A leading UTF-8 byte-order mark is dropped.
  static std::string GetFileContent(const std::string& file_path);
  static std::string GetDeviceID();
  static std::string GetDviceInfo();
  static int64_t GetCurrentTimeStamp();
  static void SetPlayerPrefsValue(const std::string& key, int value);
  static int GetPlayerPrefsValue(const std::string& key);
  // "" (and an error line) on failure.
  static std::string BuildFileMd5(const std::string& filePath);
  // Throws std::runtime_error "md5file() fail, error:" + reason. Safe on worker threads.
  static std::string GetFileMD5(const std::string& file_path);
  static bool Is64bit();

  static void Reflect(engine::ClassBuilder<FileUtility>& c);
};

}  // namespace Kelmora
