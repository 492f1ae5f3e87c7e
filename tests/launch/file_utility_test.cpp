/*
 * Exercises the file helpers on real files in temporary directories: digests, directories, text
 * content, per-platform paths, stored preferences and the clipboard. Most failures surface as
 * std::runtime_error, while BuildFileMd5 logs an error and returns an empty string. Several tests
 * change settings shared by the process, such as platform, data path and preferences location, and
 * put them back at the end. The last test reaches the same operations through the type registry,
 * as scripts do.
 */
#include "files/file_utility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/application.h"
#include "engine/core/clipboard.h"
#include "engine/core/log.h"
#include "engine/store/prefs_store.h"
#include "support/temp_dir.h"

namespace Kelmora {
namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::LogLevel;
using engine::RuntimePlatform;

// Reads the file without FileUtility, in binary, so a byte-order mark or leftover bytes would
// show. A file that cannot be opened reads as empty.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both digest functions must agree on good input; they differ only in how they report failure,
// which the next two tests cover.
TEST(FileUtilityMd5, KnownDigests) {
  struct Case {
    std::string content, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      // Larger than one read chunk.
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    // The same name is rewritten for each case, so a digest remembered by path would be caught.
    dir.write("f.bin", c.content);
    EXPECT_EQ(FileUtility::GetFileMD5(dir.file("f.bin")), c.digest) << c.content.size();
    EXPECT_EQ(FileUtility::BuildFileMd5(dir.file("f.bin")), c.digest) << c.content.size();
  }
}

TEST(FileUtilityMd5, BuildFileMd5LogsAndReturnsEmptyOnFailure) {
  testsupport::TempDir dir;
  engine::ScopedLogCapture log;
  // The caller sees only an empty string; the reason and the path go to the error log.
  EXPECT_EQ(FileUtility::BuildFileMd5(dir.file("missing.bin")), "");
  EXPECT_TRUE(log->Contains("md5file() fail, error:", LogLevel::Error));
  EXPECT_TRUE(log->Contains("missing.bin", LogLevel::Error));
}

TEST(FileUtilityMd5, GetFileMD5RaisesOnFailure) {
  testsupport::TempDir dir;
  // A directory is tried as well because on Linux it can be opened for reading and fails only at
  // the read, a different path from a missing file.
  for (const std::string& path : {dir.file("missing.bin"), dir.str()}) {
    try {
      FileUtility::GetFileMD5(path);
      // Records the failure without leaving the loop, so the second path is still tried.
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with("md5file() fail, error:")) << e.what();
      EXPECT_NE(std::string_view(e.what()).find(path), std::string_view::npos) << e.what();
    }
  }
}

TEST(FileUtilityFiles, DirectoriesAndFiles) {
  testsupport::TempDir dir;
  const std::string nested = dir.file("a/b/c");
  EXPECT_FALSE(FileUtility::IsDirectoryExist(nested));
  // The parents a and a/b do not exist yet and are created along the way.
  FileUtility::CreateDirectory(nested);
  EXPECT_TRUE(FileUtility::IsDirectoryExist(nested));
  // The two checks tell kinds apart: a directory is not a file, and below, a file is not a
  // directory.
  EXPECT_FALSE(FileUtility::IsFileExist(nested));

  dir.write("a/f.txt", "x");
  EXPECT_TRUE(FileUtility::IsFileExist(dir.file("a/f.txt")));
  EXPECT_FALSE(FileUtility::IsDirectoryExist(dir.file("a/f.txt")));
  FileUtility::DeleteFile(dir.file("a/f.txt"));
  EXPECT_FALSE(fs::exists(dir.file("a/f.txt")));
  // Deleting a file that is already gone is not an error.
  EXPECT_NO_THROW(FileUtility::DeleteFile(dir.file("a/f.txt")));
  // The directory is empty, so a plain filesystem remove would delete it; DeleteFile has to refuse
  // it and leave it in place.
  EXPECT_THROW(FileUtility::DeleteFile(nested), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(nested));
}

TEST(FileUtilityFiles, GetJsonFilesListsDirectMatchesOnly) {
  testsupport::TempDir dir;
  dir.write("notes.txt", "");
  dir.write("a.json.bak", "");
  dir.write("sub/deep.json", "");
  // A matching name is not enough: a folder ending in .json is left out, as are a.json.bak and the
  // file in sub.
  fs::create_directories(dir.file("folder.json"));
  // No match gives an empty string, while a missing directory raises an error, as checked at the
  // end.
  EXPECT_EQ(FileUtility::GetJsonFiles(dir.str()), "");

  dir.write("b.json", "{}");
  dir.write("a.json", "{}");
  // Full paths joined by one space and sorted by name, although b.json was written first. A path
  // containing a space could not be told apart in this result.
  EXPECT_EQ(FileUtility::GetJsonFiles(dir.str()), dir.file("a.json") + " " + dir.file("b.json"));
  EXPECT_THROW(FileUtility::GetJsonFiles(dir.file("missing")), std::runtime_error);
}

TEST(FileUtilityFiles, FileContentRoundTripWithoutBom) {
  testsupport::TempDir dir;
  const std::string path = dir.file("t.txt");
  // The old content is 27 bytes and the new text 16, so an overwrite that did not shorten the file
  // would leave 11 old bytes at the end.
  dir.write("t.txt", "an older and longer content");
  const std::string text = "第一行\nline 2";
  FileUtility::SetFileContent(path, text);
  EXPECT_EQ(ReadBytes(path), text);  // no byte-order mark, nothing appended, old bytes gone
  EXPECT_EQ(FileUtility::GetFileContent(path), text);
  // Only the file itself is left; the temporary name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The three mark bytes are dropped only at the very start, and a file holding nothing else reads
// as empty text.
TEST(FileUtilityFiles, GetFileContentHonoursUtf8Bom) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBFhello", "hello"},
      {"\xEF\xBB\xBF", ""},
      {"hello", "hello"},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // a mark after the start is content
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    dir.write("t.txt", c.bytes);
    EXPECT_EQ(FileUtility::GetFileContent(dir.file("t.txt")), c.text);
  }
}

TEST(FileUtilityFiles, FileContentIoFailuresRaise) {
  testsupport::TempDir dir;
  EXPECT_THROW(FileUtility::GetFileContent(dir.file("missing.txt")), std::runtime_error);
  EXPECT_THROW(FileUtility::GetFileContent(dir.str()), std::runtime_error);
  // Missing parent directories are not created for a write; the next check makes sure that no part
  // of the path was left behind.
  EXPECT_THROW(FileUtility::SetFileContent(dir.file("no/such/dir/t.txt"), "x"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir.file("no")));
}

TEST(FileUtilityPaths, StreamingPathPerPlatform) {
  // Platform and data path are shared by the whole process, so both are saved here and put back
  // after the loop.
  const RuntimePlatform saved_platform = Application::platform();
  const std::string saved_data = Application::dataPath();
  Application::set_dataPath("/opt/game/data");
  struct Case {
    RuntimePlatform platform;
    std::string url;
  } cases[] = {
      {RuntimePlatform::Android, "jar:file:///opt/game/data!/assets/"},
      {RuntimePlatform::IPhonePlayer, "/opt/game/data/Raw/"},
      {RuntimePlatform::LinuxPlayer, "/opt/game/data/StreamingAssets/"},
  };
  for (const auto& c : cases) {
    Application::set_platform(c.platform);
    // Each form ends in a slash, so a file name can be appended directly. On Android the data path
    // is treated as an archive, and the result points inside it.
    EXPECT_EQ(FileUtility::StreamingPath(), c.url);
  }
  Application::set_platform(saved_platform);
  Application::set_dataPath(saved_data);
}

TEST(FileUtilityDevice, TimeStampIsNow) {
  using namespace std::chrono;
  const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The value counts milliseconds since 1970. A minute of slack absorbs a slow run, yet a value in
  // seconds would still fail by far.
  EXPECT_LT(std::llabs(FileUtility::GetCurrentTimeStamp() - now), 60 * 1000);
}

TEST(FileUtilityDevice, CopyWordFillsClipboard) {
  FileUtility::CopyWord("邀请码 ABC-123");
  EXPECT_EQ(engine::Clipboard::Get(), "邀请码 ABC-123");
}

TEST(FileUtilityDevice, PlayerPrefsValuesPersist) {
  testsupport::TempDir dir;
  const std::string saved = Application::persistentDataPath();
  // The store is closed before the path changes, so that the next access opens it in the temporary
  // directory.
  engine::PlayerPrefs::Close();
  Application::set_persistentDataPath(dir.str());

  // A key that was never set reads as 0, so a caller cannot tell it from a stored 0.
  EXPECT_EQ(FileUtility::GetPlayerPrefsValue("FILE_UTILITY_TEST"), 0);
  FileUtility::SetPlayerPrefsValue("FILE_UTILITY_TEST", -17);
  // Closing between write and read means that -17 has to come back from disk, not from memory.
  engine::PlayerPrefs::Close();
  EXPECT_EQ(FileUtility::GetPlayerPrefsValue("FILE_UTILITY_TEST"), -17);

  // Closed again while the temporary directory still exists, before later users get the old path
  // back.
  engine::PlayerPrefs::Close();
  Application::set_persistentDataPath(saved);
}

TEST(FileUtilityReflection, ScriptsReachEveryOperationByName) {
  const engine::TypeInfo* type = engine::TypeRegistry::Instance().Find("Kelmora.FileUtility");
  ASSERT_NE(type, nullptr);
  // Lookup goes by exact name and argument count, so these spellings are the ones scripts depend
  // on, GetDviceInfo included. Renaming an operation or changing its parameters breaks the lookup.
  const std::pair<const char*, int> operations[] = {
      {"CreateDirectory", 1},
      {"IsDirectoryExist", 1},
      {"DeleteFile", 1},
      {"IsFileExist", 1},
      {"CopyWord", 1},
      {"GetJsonFiles", 1},
      {"StreamingPath", 0},
      {"SetFileContent", 2},
      {"GetFileContent", 1},
      {"GetDeviceID", 0},
      {"GetDviceInfo", 0},
      {"GetCurrentTimeStamp", 0},
      {"SetPlayerPrefsValue", 2},
      {"GetPlayerPrefsValue", 1},
      {"BuildFileMd5", 1},
      {"GetFileMD5", 1},
      {"Is64bit", 0},
  };
  for (const auto& [name, arity] : operations) {
    const engine::MethodInfo* m = type->FindMethod(name, arity);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(m->is_static) << name;
  }

  testsupport::TempDir dir;
  dir.write("abc.txt", "abc");
  const engine::Value args[] = {engine::Value(dir.file("abc.txt"))};
  // The operations are static, so no object is passed. The digest of "abc" shows that argument and
  // result pass through the generic values intact.
  EXPECT_EQ(type->FindMethod("GetFileMD5", 1)->call(nullptr, args).AsString(),
            "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace Kelmora
