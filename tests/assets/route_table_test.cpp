/*
 * Checks how route table text becomes entries of route, bundle name and integer flag, and how
 * entries are written back as text. Lines without exactly three fields are skipped in silence,
 * while three-field lines with unusable content are left out and add one error each. A bad line
 * does not stop the parsing of the others. Errors are collected in a list that the caller may
 * omit.
 */
#include "assets/route_table.h"

#include <gtest/gtest.h>

using Kelmora::ParseRouteTable;
using Kelmora::RouteLine;

// Also covers Windows line ends, a blank line and a last line without a line end. The flag may be
// any integer, not just 0 or 1, so 7 is kept.
TEST(RouteTable, ParsesEntriesAndSkipsOtherLines) {
  std::vector<std::string> errors;
  auto lines = ParseRouteTable(
      "Prefab/A|ui/a|1\r\n\r\n"
      "two|fields\n"
      "four|fields|0|x\n"
      "Prefab/B|ui/b|0\n"
      "Prefab/C|ui/c|7",
      &errors);
  EXPECT_EQ(lines, (std::vector<RouteLine>{
                       {"Prefab/A", "ui/a", 1}, {"Prefab/B", "ui/b", 0}, {"Prefab/C", "ui/c", 7}}));
  EXPECT_TRUE(errors.empty());
}

TEST(RouteTable, UnusableEntriesAreLeftOutWithAnError) {
  struct Case {
    const char* line;
    const char* error;
  };
  for (const Case& c :
       {Case{"a|b|yes", "not an integer"}, Case{"a|b|", "not an integer"},
        Case{"../x|b|1", "route '../x' would leave"}, Case{"a|../../etc/passwd|1", "bundle name"},
        Case{"a|/abs|1", "bundle name"}, Case{"a|b\\..\\c|1", "bundle name"}, Case{"|b|1", "route"}}) {
    std::vector<std::string> errors;
    auto lines = ParseRouteTable(std::string("ok|b|1\n") + c.line + "\n", &errors);
    EXPECT_EQ(lines.size(), 1u) << c.line;
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_NE(errors[0].find("line 2"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

// The table is downloaded: what its errors quote goes into the log with control bytes escaped.
TEST(RouteTable, ErrorsEscapeWhatIsNotPrintable) {
  // A backslash is doubled in the quoted text, so an escape cannot be confused with the same
  // characters typed in the table. The case with a zero byte passes its length, 8, since the text
  // would otherwise end at that byte.
  struct Case {
    std::string line, quoted;
  } cases[] = {
      {std::string("../x\x1b[2J|b|1"), "route '../x\\x1b[2J' would leave"},
      {std::string("a|b|\x01\x7f"), "package flag '\\x01\\x7f' is not an integer"},
      {std::string("a|..\\\x00|1", 8), "bundle name '..\\\\\\x00' would leave"},
      {"a\tb|x|1\na\tb|y|1", "route 'a\\x09b' is listed twice"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    ParseRouteTable(c.line + "\n", &errors);
    ASSERT_EQ(errors.size(), 1u) << c.quoted;
    EXPECT_NE(errors[0].find(c.quoted), std::string::npos) << errors[0];
    // The characters are read as unsigned, because bytes of 0x80 and above could be negative as
    // plain char and fail the comparison. Such bytes pass unescaped, as the UTF-8 route below
    // shows.
    for (unsigned char ch : errors[0]) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << errors[0];
  }
  EXPECT_EQ(Kelmora::PrintableRouteText("Prefab/界面\r"), "Prefab/界面\\x0d");
}

TEST(RouteTable, ADuplicateRouteKeepsTheFirstLine) {
  std::vector<std::string> errors;
  auto lines = ParseRouteTable("a|first|1\na|second|0\n", &errors);
  EXPECT_EQ(lines, (std::vector<RouteLine>{{"a", "first", 1}}));
  EXPECT_EQ(errors.size(), 1u);
}

// Formatting sorts by route, so "z" before "a" comes back in the other order and the round trip
// keeps the entries but not their sequence.
TEST(RouteTable, FormatRoundTrips) {
  std::vector<RouteLine> lines{{"z", "b", 0}, {"a", "c", 1}};
  std::string text = Kelmora::FormatRouteTable(lines);
  EXPECT_EQ(text, "a|c|1\nz|b|0\n");
  EXPECT_EQ(ParseRouteTable(text, nullptr), (std::vector<RouteLine>{{"a", "c", 1}, {"z", "b", 0}}));
}
