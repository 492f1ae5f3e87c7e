// The binding's helper classes: Kelmora.ByteBuffer, Kelmora.PathUtility, Kelmora.ConvertUtility.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "bind/helpers/convert_utility.h"
#include "bind/helpers/path_utility.h"
#include "bind/lua_test_util.h"

namespace {

using Kelmora::ConvertUtility;
using Kelmora::PathUtility;
using testsupport::RunLua;

// Lua globals that later chunks in the same state can call. Error level 2 blames the line that
// called the helper, and the plain find keeps punctuation in an expected message from acting as a
// pattern.
constexpr const char* kEq = R"lua(
function eq(a, b, what)
  if a ~= b then error((what or "value") .. ": expected " .. tostring(b) .. ", got " .. tostring(a), 2) end
end
function fails(text, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error containing '" .. text .. "'", 2) end
  if not tostring(err):find(text, 1, true) then error("error '" .. tostring(err) .. "' lacks '" .. text .. "'", 2) end
end
)lua";

TEST(ByteBufferTest, EveryWidthAndOrderRoundTripsFromScripts) {
  auto state = testsupport::NewState();
  RunLua(*state, kEq);
  // The expected length is 66. WriteString puts a 2-byte length before its text, so the 6 UTF-8
  // bytes take 8; WriteLongString uses 4 bytes, so "x" takes 5; WriteBytes adds no prefix. The
  // 64-bit extremes travel as text because a Lua number, a double, is exact only up to 2^53. In
  // the failed ReadString, the prefix 9 exceeds the 2 bytes left, and the position returns to 0,
  // before the prefix.
  EXPECT_EQ(RunLua(*state, R"lua(
    local B = Kelmora.ByteBuffer
    local b = B.New()
    b:WriteByte(255); b:WriteSByte(-2); b:WriteInt16(-300); b:WriteUInt16(65535)
    b:WriteInt32(-5); b:WriteUInt32(4294967295)
    b:WriteInt64("-9223372036854775808"); b:WriteUInt64("18446744073709551615"); b:WriteInt64(-42)
    b:WriteFloat(0.5); b:WriteDouble(-1.25); b:WriteBool(true)
    b:WriteString("h\195\169llo"); b:WriteLongString("x"); b:WriteBytes("\0\1")
    eq(b.Length, 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 8 + 4 + 8 + 1 + 8 + 5 + 2, "length")
    eq(b.Remaining, 0)
    b.Position = 0
    eq(b:ReadByte(), 255); eq(b:ReadSByte(), -2); eq(b:ReadInt16(), -300); eq(b:ReadUInt16(), 65535)
    eq(b:ReadInt32(), -5); eq(b:ReadUInt32(), 4294967295)
    eq(b:ReadInt64Text(), "-9223372036854775808"); eq(b:ReadUInt64Text(), "18446744073709551615")
    eq(b:ReadInt64(), -42)
    eq(b:ReadFloat(), 0.5); eq(b:ReadDouble(), -1.25); eq(b:ReadBool(), true)
    eq(b:ReadString(), "h\195\169llo"); eq(b:ReadLongString(), "x"); eq(b:ReadBytes(2), "\0\1")

    local le = B.New(); le:WriteInt32(0x01020304); le:WriteUInt16(0x0506)
    eq(le:ToBytes(), "\4\3\2\1\6\5", "little-endian")
    local be = B.New(); be.BigEndian = true; be:WriteInt32(0x01020304); be:WriteString("ab")
    eq(be:ToBytes(), "\1\2\3\4\0\2ab", "big-endian")
    local r = B.FromString("\1\2\3\4\255\255\255\255\255\255\255\255")
    r.BigEndian = true
    eq(r:ReadUInt16(), 0x0102); eq(r.Remaining, 10); eq(r:ReadInt16(), 0x0304); eq(r:ReadInt64Text(), "-1")

    -- writing inside the content overwrites in place
    local o = B.FromString("abcd"); o.Position = 1; o:WriteBytes("XY")
    eq(o:ToBytes(), "aXYd"); eq(o.Length, 4); eq(o.Position, 3)

    fails("cannot read 4 bytes at position 0 of 3", function() B.FromString("abc"):ReadInt32() end)
    local short = B.FromString("\9\0ab")
    fails("cannot read 9 bytes", short.ReadString, short)
    eq(short.Position, 0, "a failed read leaves the position")
    fails("not a whole number in its range", function() B.New():WriteByte(256) end)
    fails("not a whole number in its range", function() B.New():WriteInt32(1.5) end)
    fails("is not a UInt64", function() B.New():WriteUInt64("-1") end)
    fails("is outside 0..0", function() B.New().Position = 1 end)
    fails("use WriteLongString", function() B.New():WriteString(("x"):rep(65536)) end)
    o:Clear(); eq(o.Length, 0); eq(o.Position, 0)
    return "ok"
  )lua"),
            "ok");
}

// Every row goes through all six functions, so a rule changed in one shows up against the others.
TEST(PathUtilityTest, PathsByTable) {
  struct Case {
    const char* path;
    const char* normalized;
    // Empty when the path has no separator; the root stays "/" for "/x".
    const char* dir;
    const char* name;
    // Taken from the last dot of the file name only, so the dot in "dir.v2/file" does not count
    // and "c.tar.gz" gives ".gz". A final dot gives no extension.
    const char* ext;
    // "name." keeps its dot, since it has no extension to remove, while ".hidden" is all extension
    // and leaves nothing.
    const char* stem;
    const char* without_ext;
  };
  const Case cases[] = {
      {"a/b/c.txt", "a/b/c.txt", "a/b", "c.txt", ".txt", "c", "a/b/c"},
      {"a\\\\b\\c.tar.gz", "a/b/c.tar.gz", "a/b", "c.tar.gz", ".gz", "c.tar", "a/b/c.tar"},
      {"/x", "/x", "/", "x", "", "x", "/x"},
      {"dir.v2/file", "dir.v2/file", "dir.v2", "file", "", "file", "dir.v2/file"},
      {"lua//logic/", "lua/logic", "lua", "logic", "", "logic", "lua/logic"},
      {"name.", "name.", "", "name.", "", "name.", "name."},
      {".hidden", ".hidden", "", ".hidden", ".hidden", "", ""},
      {"file:///data/app//x.bdl", "file:///data/app/x.bdl", "file:///data/app", "x.bdl", ".bdl", "x",
       "file:///data/app/x"},
      {"", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathUtility::Normalize(c.path), c.normalized) << c.path;
    EXPECT_EQ(PathUtility::GetDirectoryName(c.path), c.dir) << c.path;
    EXPECT_EQ(PathUtility::GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(PathUtility::GetExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(PathUtility::GetFileNameWithoutExtension(c.path), c.stem) << c.path;
    EXPECT_EQ(PathUtility::GetPathWithoutExtension(c.path), c.without_ext) << c.path;
  }
  EXPECT_EQ(PathUtility::Join("a/b", "c/d.lua"), "a/b/c/d.lua");
  // A second part that is rooted, by a separator or a drive letter, replaces the first instead of
  // being appended.
  EXPECT_EQ(PathUtility::Join("a/b/", "\\c"), "/c");
  EXPECT_EQ(PathUtility::Join("a", "C:/x"), "C:/x");
  EXPECT_EQ(PathUtility::Join("", "x"), "x");
  // The result is normalised even when one part is empty.
  EXPECT_EQ(PathUtility::Join("a\\b", ""), "a/b");
  auto state = testsupport::NewState();
  // Repeats a join from a script to check that the function is bound.
  EXPECT_EQ(RunLua(*state, "return Kelmora.PathUtility.Join('lua', 'GameStart.lua')"), "lua/GameStart.lua");
}

TEST(ConvertUtilityTest, NumbersInTheInvariantCultureSixtyFourBitTextAndBase64) {
  // A locale with a decimal comma must not change anything.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  // Where this locale is not installed, the call returns null and leaves the current one in force.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(ConvertUtility::NumberToString(0.1), "0.1");
  EXPECT_EQ(ConvertUtility::NumberToString(42), "42");
  EXPECT_EQ(ConvertUtility::NumberToString(-1.5e300), "-1.5e+300");
  EXPECT_EQ(ConvertUtility::NumberToString(1.0 / 0.0), "Infinity");
  // The double nearest 2.345 lies slightly above it, so this is no tie and rounds up.
  EXPECT_EQ(ConvertUtility::NumberToFixed(2.345, 2), "2.35");
  // An exact tie: it goes to zero, not to -1, and the sign is kept.
  EXPECT_EQ(ConvertUtility::NumberToFixed(-0.5, 0), "-0");
  EXPECT_THROW(ConvertUtility::NumberToFixed(1, 18), std::invalid_argument);
  EXPECT_EQ(ConvertUtility::ParseNumber(" 3.25 ").AsNumber(), 3.25);
  EXPECT_EQ(ConvertUtility::ParseNumber("+1e3").AsNumber(), 1000);
  // Bad text gives nil rather than an exception, and a decimal comma is refused even under a
  // locale that uses it.
  for (const char* bad : {"3,25", "1.2.3", "", "abc", "1 2"})
    EXPECT_TRUE(ConvertUtility::ParseNumber(bad).is_nil()) << bad;
  // The locale belongs to the whole process, so later tests would inherit the German one without
  // this.
  std::setlocale(LC_NUMERIC, saved.c_str());

  // The result is text in canonical form, with leading zeros removed.
  EXPECT_EQ(ConvertUtility::ParseInt64("-0012").AsString(), "-12");
  EXPECT_EQ(ConvertUtility::ParseInt64("9223372036854775807").AsString(), "9223372036854775807");
  // One past the largest signed value gives nil instead of wrapping round to a negative number.
  EXPECT_TRUE(ConvertUtility::ParseInt64("9223372036854775808").is_nil());
  EXPECT_EQ(ConvertUtility::ParseUInt64("18446744073709551615").AsString(), "18446744073709551615");
  EXPECT_TRUE(ConvertUtility::ParseUInt64("-1").is_nil());
  // The high half is signed and the low half unsigned: -1 * 2^32 + 4294967295 = -1.
  EXPECT_EQ(ConvertUtility::Int64FromHighLow(-1, 4294967295.0), "-1");
  EXPECT_EQ(ConvertUtility::Int64FromHighLow(1, 2), "4294967298");
  // -4294967296 is -1 * 2^32 + 0, so the high half is -1.
  EXPECT_EQ(ConvertUtility::Int64High("-4294967296"), -1);
  EXPECT_EQ(ConvertUtility::Int64Low("4294967298"), 2);
  // 2^53 + 1 against 2^53: as doubles both would be equal, so the comparison has to work on
  // integers.
  EXPECT_EQ(ConvertUtility::CompareInt64("9007199254740993", "9007199254740992"), 1);
  EXPECT_EQ(ConvertUtility::CompareInt64("-5", "-5"), 0);
  // Comparing has no nil result to give, so malformed text throws here, unlike in the parsers.
  EXPECT_THROW(ConvertUtility::CompareInt64("x", "1"), std::invalid_argument);

  // Holds each byte value once, including zero and those above 127, to show that the coding is not
  // limited to text.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  // Lengths 1, 2 and 3 need two, one and no padding characters; the empty string must survive as
  // well.
  for (const std::string& bytes :
       {std::string(), std::string("f"), std::string("fo"), std::string("foo"), all})
    EXPECT_EQ(ConvertUtility::FromBase64(ConvertUtility::ToBase64(bytes)).AsString(), bytes);
  EXPECT_EQ(ConvertUtility::ToBase64("foob"), "Zm9vYg==");
  // Padding may be left out: six characters still give four bytes, three from the full group and
  // one from the last two characters.
  EXPECT_EQ(ConvertUtility::FromBase64("Zm9vYg").AsString(), "foob");
  // A character outside the alphabet, a lone character whose 6 bits cannot fill a byte, and data
  // after padding.
  for (const char* bad : {"Zm9v!g==", "Z", "Zm=v"})
    EXPECT_TRUE(ConvertUtility::FromBase64(bad).is_nil()) << bad;

  auto state = testsupport::NewState();
  // The zero byte comes first, so a result handled as a C string on the way to or from Lua would
  // arrive empty.
  EXPECT_EQ(RunLua(*state,
                   "local C = Kelmora.ConvertUtility local s = C.FromBase64(C.ToBase64('\\0\\255')) "
                   "return #s .. ':' .. s:byte(1) .. ',' .. s:byte(2)"),
            "2:0,255");
}

}  // namespace
