/*
 * Drives ZipUtility on two levels: inflating zlib bytes and streams in memory, and unpacking zip
 * archives to a directory. Inputs are made on the spot, zlib data by Deflate and archives by
 * WriteZip, so the expected output is known and can be compared as text, file contents or a
 * directory listing. Damaged or oversized input must throw std::runtime_error, whereas a missing
 * archive or a refused entry is just logged. A failed unpack must leave what was there before and
 * no temporary file.
 */
#include "files/zip_utility.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace Kelmora {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

std::string Deflate(const std::string& text) {
  // compressBound gives the worst case, and compress2 then puts the real length in size. Without
  // the resize below, the string would carry bytes past the stream's end, like the trailing data
  // case further down.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_COMPRESSION),
      Z_OK);
  out.resize(size);
  return out;
}

std::string ReadBytes(const fs::path& path) {
  // A file that can't be opened reads as an empty string, so a missing file shows up as a content
  // mismatch.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names of every file and directory below root, relative to it.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(e.path(), root).string());
  std::sort(names.begin(), names.end());
  return names;
}

using testsupport::WriteZip;

TEST(ZipUtilityInflate, RoundTrips) {
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "line " + std::to_string(i) + "\n";
  // The Chinese text makes byte and character counts differ; the sizes expected in the log are
  // bytes.
  const std::string cases[] = {"hello", "{\"msg\":\"战斗开始\"}", large};
  for (const auto& text : cases) {
    const std::string packed = Deflate(text);
    engine::ScopedLogCapture log;
    EXPECT_EQ(ZipUtility::DecompressBytes(packed), text);
    EXPECT_TRUE(
        log->Contains(fmt::format("Decompress {} => {}", packed.size(), text.size()), LogLevel::Info));
  }
  const std::string packed = Deflate("bytes");
  const std::vector<uint8_t> bytes(packed.begin(), packed.end());
  EXPECT_EQ(ZipUtility::DecompressBytes(bytes), "bytes");
}

TEST(ZipUtilityInflate, EmptyOutputLogsZero) {
  // A valid stream of nothing inflates to nothing; that differs from zero bytes of input, which
  // InvalidStreamsRaise expects to throw.
  const std::string packed = Deflate("");
  engine::ScopedLogCapture log;
  EXPECT_EQ(ZipUtility::DecompressBytes(packed), "");
  EXPECT_TRUE(log->Contains(fmt::format("Decompress {} => 0", packed.size())));
}

TEST(ZipUtilityInflate, InvalidStreamsRaise) {
  const std::string good = Deflate(std::string(5000, 'x') + "tail");
  std::string bad_checksum = good;
  // A zlib stream ends with its Adler-32 checksum, so flipping a bit in the last byte leaves the
  // data decodable and spoils just the check.
  bad_checksum.back() ^= 0x01;
  const std::pair<const char*, std::string> cases[] = {
      {"not zlib", "plain text, no zlib header"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"bad checksum", bad_checksum},
      {"trailing data", good + "junk"},
  };
  for (const auto& [label, bytes] : cases) {
    try {
      ZipUtility::DecompressBytes(bytes);
      ADD_FAILURE() << label << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with("Failed to inflate")) << label << ": " << e.what();
    }
  }
}

TEST(ZipUtilityInflate, OutputBeyondTheBoundRaises) {
  const std::string packed = Deflate(std::string(100000, 'z'));
  // The bound is inclusive: 100000 bytes of output pass a bound of 100000 and fail one of 99999.
  EXPECT_EQ(ZipUtility::DecompressBytes(packed, 100000).size(), 100000u);
  EXPECT_THROW(ZipUtility::DecompressBytes(packed, 99999), std::runtime_error);
}

TEST(ZipUtilityInflate, ConcurrentCallsShareNothing) {
  std::vector<std::string> texts, packed;
  for (int i = 0; i < 4; ++i) {
    // Each thread gets its own letter and length, 3000 to 3003, so output mixed between calls
    // would not compare equal.
    texts.push_back(std::string(3000 + i, static_cast<char>('a' + i)));
    packed.push_back(Deflate(texts.back()));
  }
  engine::ScopedLogCapture log;
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run; each thread writes its
    // own slot of mismatches, which is read after the joins.
    workers.emplace_back([&, t] {
      for (int k = 0; k < 50; ++k) mismatches[t] += ZipUtility::DecompressBytes(packed[t]) != texts[t];
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Records the size of every write and whether the stream was flushed.
class RecordingBuf : public std::streambuf {
 public:
  std::vector<std::streamsize> writes;
  bool synced = false;

 protected:
  // With no put area set, block writes arrive here whole; returning n reports them as fully taken,
  // or the stream would go bad.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    writes.push_back(n);
    return n;
  }
  int sync() override {
    synced = true;
    return 0;
  }
};

TEST(ZipUtilityStreams, CopyStreamUsesChunksOf2000AndFlushes) {
  std::istringstream input(std::string(4500, 'z'));
  RecordingBuf buf;
  std::ostream output(&buf);
  ZipUtility::CopyStream(input, output);
  // 4500 bytes split as 2000 + 2000 + 500; the last write must carry the short count, not a full
  // chunk.
  EXPECT_EQ(buf.writes, (std::vector<std::streamsize>{2000, 2000, 500}));
  EXPECT_TRUE(buf.synced);
}

TEST(ZipUtilityStreams, DecompressStreamIsPositionedAtItsEnd) {
  std::istringstream source(Deflate("0123456789"));
  std::stringstream result = ZipUtility::deCompressStream(source);
  // Both positions are at 10, the text's length, so a caller has to seek back to 0 before reading.
  EXPECT_EQ(result.tellg(), 10);
  EXPECT_EQ(result.tellp(), 10);
  EXPECT_EQ(result.str(), "0123456789");
}

class UnZipFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string zip = dir.file("pack.zip");
  std::string out = dir.file("out") + "/";
};

TEST_F(UnZipFileTest, UnpacksEntriesAndRefusesClimbingNames) {
  // Backslashes count as separators, so dir\x.lua lands in dir/ and the backslash climb is caught.
  // Refused entries do not stop the run: lua/last.lua, after them, is still unpacked. The
  // one-character entry a is absent from the resulting tree.
  WriteZip(zip, {
                    {"a", "one-character name"},
                    {"../evil.txt", "escape"},
                    {"lua/ab.lua", "print('ab')"},
                    {"dir\\x.lua", "print('x')"},
                    {"/abs.txt", "absolute"},
                    {"emptydir/", ""},
                    {"lua\\..\\..\\back.txt", "escape by backslashes"},
                    {"C:/drive.txt", "drive"},
                    {"lua/last.lua", "print('last')"},
                });
  engine::ScopedLogCapture log;
  ZipUtility::UnZipFile(zip, out, "unused");

  EXPECT_EQ(ReadBytes(out + "lua/ab.lua"), "print('ab')");
  EXPECT_EQ(ReadBytes(out + "dir/x.lua"), "print('x')");
  EXPECT_EQ(ReadBytes(out + "lua/last.lua"), "print('last')");
  EXPECT_EQ(Tree(out),
            (std::vector<std::string>{"dir", "dir/x.lua", "emptydir", "lua", "lua/ab.lua", "lua/last.lua"}));
  // Nothing beside the output directory either.
  EXPECT_EQ(Tree(dir.path()).size(), Tree(out).size() + 2);  // + "out" and "pack.zip"
  EXPECT_FALSE(fs::exists("/abs.txt"));

  for (const char* refused : {"../evil.txt", "/abs.txt", "lua\\..\\..\\back.txt", "C:/drive.txt"})
    EXPECT_TRUE(log->Contains(fmt::format("Refused archive entry '{}'", refused), LogLevel::Error))
        << refused;
  EXPECT_TRUE(log->Contains("解压完成", LogLevel::Info));
}

TEST_F(UnZipFileTest, OutPathWithoutSeparatorStillHoldsTheEntries) {
  WriteZip(zip, {{"lua/ab.lua", "x"}});
  engine::ScopedLogCapture log;
  // Plain joining would give outlua/ab.lua beside the directory.
  ZipUtility::UnZipFile(zip, dir.file("out"), "");
  EXPECT_EQ(ReadBytes(out + "lua/ab.lua"), "x");
}

TEST_F(UnZipFileTest, MissingArchiveOnlyLogs) {
  engine::ScopedLogCapture log;
  EXPECT_NO_THROW(ZipUtility::UnZipFile(zip, out, ""));
  EXPECT_TRUE(log->Contains("没找到该文件 ： " + zip, LogLevel::Error));
  EXPECT_FALSE(log->Contains("解压完成"));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(UnZipFileTest, NotAnArchiveRaises) {
  dir.write("pack.zip", "this is no zip archive");
  engine::ScopedLogCapture log;
  EXPECT_THROW(ZipUtility::UnZipFile(zip, out, ""), std::runtime_error);
}

TEST_F(UnZipFileTest, DamagedEntryRaisesAndKeepsTheOldFile) {
  std::string script;
  for (int i = 0; i < 5000; ++i)
    script += "local v" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
  WriteZip(zip, {{"lua/big.lua", script}});
  // Damage the compressed data in the middle of the entry (the local header comes first).
  std::string bytes = ReadBytes(zip);
  // A local header is 30 fixed bytes plus the name, here 11, so the data starts at 41; a quarter
  // into the rest stays inside the compressed data, ahead of the central directory at the end.
  const size_t data_start = 30 + std::string("lua/big.lua").size();
  bytes[data_start + (bytes.size() - data_start) / 4] ^= 0x5A;
  dir.write("pack.zip", bytes);
  // An earlier copy at the same path shows whether the target is touched before the new data
  // proves good.
  dir.write("out/lua/big.lua", "old good script");

  engine::ScopedLogCapture log;
  EXPECT_THROW(ZipUtility::UnZipFile(zip, out, ""), std::runtime_error);
  EXPECT_EQ(ReadBytes(out + "lua/big.lua"), "old good script");
  EXPECT_EQ(Tree(out + "lua"), std::vector<std::string>{"big.lua"});  // no temporary file left
  EXPECT_FALSE(log->Contains("解压完成"));
}

TEST_F(UnZipFileTest, FailedWriteRaises) {
  WriteZip(zip, {{"lua/ab.lua", "x"}});
  // A non-empty directory where the file should go can neither be opened for writing nor replaced
  // by renaming a file over it.
  fs::create_directories(out + "lua/ab.lua/blocker");
  engine::ScopedLogCapture log;
  EXPECT_THROW(ZipUtility::UnZipFile(zip, out, ""), std::runtime_error);
  EXPECT_EQ(Tree(out + "lua"), (std::vector<std::string>{"ab.lua", "ab.lua/blocker"}));
}

}  // namespace
}  // namespace Kelmora
