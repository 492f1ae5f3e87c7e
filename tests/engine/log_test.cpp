/*
 * Checks how log messages with colour tags are rendered, captured and written to a file.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

TEST(Log, ColourTagsBecomeTerminalColoursOrAreStripped) {
  const std::string m = "<color=red>失败</color> and <color=#00ff00>x</color>";
  EXPECT_EQ(engine::RenderColorTags(m, false), "失败 and x");
  // Red has its own code, 31; the hex colour falls back to 39, the terminal's default foreground.
  EXPECT_EQ(engine::RenderColorTags(m, true), "\x1b[31m失败\x1b[0m and \x1b[39mx\x1b[0m");
  // A lone "<" and an unfinished tag stay as plain text.
  EXPECT_EQ(engine::RenderColorTags("a < b <color", false), "a < b <color");
}

TEST(Log, FileSinkKeepsTagsVerbatimAndCaptureSeesLevels) {
  testsupport::TempDir dir;
  auto sink = std::make_shared<engine::FileLogSink>(dir.file("host.log"));
  engine::Log::AddSink(sink);
  {
    engine::ScopedLogCapture capture;
    engine::Log::Warning("<color=yellow>careful</color>");
    EXPECT_TRUE(capture->Contains("careful", engine::LogLevel::Warning));
    EXPECT_FALSE(capture->Contains("careful", engine::LogLevel::Error));
  }
  engine::Log::RemoveSink(sink);
  // With the log's reference removed, dropping this one lets the sink go before its file is read.
  sink.reset();
  std::ifstream in(dir.file("host.log"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[warning] <color=yellow>careful</color>");
}
