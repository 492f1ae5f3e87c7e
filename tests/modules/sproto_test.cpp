/*
 * Runs Lua scripts against the sproto.core module and compares the text they return with expected
 * strings. Schemas start as Lua tables or hand-made bytes, become schema objects through
 * core.newproto, and give the type handles that encode and decode work with; S.hex and S.show turn
 * bytes and tables into comparable text. SetUp builds a new Lua state for each test and fills it
 * with shared globals. Scripts within one test share that state, so one that defines a schema has
 * to run before those that use it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bind/lua_test_util.h"

namespace {

using testsupport::RunLua;

// A state with "sproto.core" as `core`, the hand-made schema builder as `S`, and the schemas
// of the wire examples the sproto documentation gives.
class SprotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testsupport::NewState();
    const char* root = std::getenv("KELMORA_SOURCE_DIR");
    // A failed ASSERT in SetUp keeps the test body from running, and it stops here before a null
    // root is joined into a string.
    ASSERT_NE(root, nullptr);
    Run(std::string("S = dofile('") + root + "/tests/modules/fixtures/sproto_schema.lua')");
    // Fields are written as name, tag, type. The results are globals because a local would end
    // with this chunk, while later Run calls need them. The extra parentheses in roundtrip drop
    // decode's second result, the byte count.
    Run(R"(
      core = require 'sproto.core'
      DOC = core.newproto(S.build({
        { name = "Person", fields = { {"name", 0, "string"}, {"age", 1, "integer"},
          {"marital", 2, "boolean"}, {"children", 3, "Person", array = true} } },
        { name = "Data", fields = { {"numbers", 0, "integer", array = true},
          {"bools", 1, "boolean", array = true}, {"number", 2, "integer"},
          {"bignumber", 3, "integer"} } },
      }))
      Person, Data = core.querytype(DOC, "Person"), core.querytype(DOC, "Data")
      function roundtrip(st, v) return S.show((core.decode(st, core.encode(st, v)))) end
    )");
  }
  // Globals set by one call stay visible to the next, because the same state is used throughout a
  // test.
  std::string Run(const std::string& code) { return RunLua(*state_, code); }

  std::unique_ptr<bind::LuaState> state_;
};

TEST_F(SprotoTest, EncodesTheDocumentedWireExamplesByteForByte) {
  // A message opens with a 16-bit field count and one 16-bit word per entry, low byte first. An
  // even non-zero word holds (value + 1) * 2, so age 13 is 1c and false is 02. Zero points to the
  // data part, where a 32-bit length comes first. An odd word skips (word + 1) / 2 tags: 03 passes
  // over tags 0 and 1. Integer arrays start with the element width, so five 4-byte numbers take 1
  // + 5 * 4 = 21 bytes, hex 15.
  struct Case {
    const char* type;
    const char* value;
    const char* hex;
  } cases[] = {
      {"Person", "{ name = 'Alice', age = 13, marital = false }",
       "03 00 00 00 1c 00 02 00 05 00 00 00 41 6c 69 63 65"},
      {"Person",
       "{ name = 'Bob', age = 40, children = { { name = 'Alice', age = 13 }, { name = 'Carol', age = 5 } } }",
       "04 00 00 00 52 00 01 00 00 00 03 00 00 00 42 6f 62 26 00 00 00 0f 00 00 00 02 00 00 00 1c 00 05 00 "
       "00 00 41 6c 69 63 65 0f 00 00 00 02 00 00 00 0c 00 05 00 00 00 43 61 72 6f 6c"},
      {"Data", "{ numbers = { 1, 2, 3, 4, 5 } }",
       "01 00 00 00 15 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00"},
      {"Data", "{ numbers = { 2^32 + 1, 2^32 + 2, 2^32 + 3 } }",
       "01 00 00 00 19 00 00 00 08 01 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 03 00 00 00 01 00 00 00"},
      {"Data", "{ bools = { false, true, false } }", "02 00 01 00 00 00 03 00 00 00 00 01 00"},
      {"Data", "{ number = 100000, bignumber = -10000000000 }",
       "03 00 03 00 00 00 00 00 04 00 00 00 a0 86 01 00 08 00 00 00 00 1c f4 ab fd ff ff ff"},
  };
  for (const Case& c : cases) {
    std::string v = c.value;
    // Both halves splice the case into Lua source: type is the name of a global and value is an
    // expression. Hex text takes three characters a byte except for the last, so (size + 1) / 3
    // counts bytes: 38 characters give 13.
    EXPECT_EQ(Run("return S.hex(core.encode(" + std::string(c.type) + ", " + v + "))"), c.hex) << v;
    // Decoding the documented bytes gives the value back, and says how many bytes it took.
    EXPECT_EQ(Run("local t, n = core.decode(" + std::string(c.type) + ", S.unhex('" + c.hex +
                  "')) return S.show(t) .. ' ' .. n .. ' ' .. #S.unhex('" + c.hex + "')"),
              Run("local v = " + v + " return S.show(v)") + " " +
                  std::to_string((std::string(c.hex).size() + 1) / 3) + " " +
                  std::to_string((std::string(c.hex).size() + 1) / 3))
        << v;
  }
}

// The 1e-9 added to 1.005 lifts it over the rounding edge, as the double lies just below it:
// 100.5000001 hundredths round to 101. In the last check { i = 5 } takes 4 bytes, and decode
// leaves the 4 bytes of 'tail' unread.
TEST_F(SprotoTest, EveryTypeArraysMapsAndNestedStructsRoundTrip) {
  // key = 0 indexes the decoded list by the field with tag 0, and map = true reduces two-field
  // entries to plain key and value pairs. With i and big set, 39999 tags lie between them; one odd
  // 16-bit word skips at most 32768, so the gap needs more than one skip word.
  Run(R"(
    ALL = core.newproto(S.build({
      { name = "Item", fields = { {"id", 0, "integer"}, {"count", 1, "integer"}, {"tag", 2, "string"} } },
      { name = "Pair", fields = { {"k", 0, "string"}, {"v", 1, "integer"} } },
      { name = "Node", fields = { {"value", 0, "integer"}, {"next", 1, "Node"} } },
      { name = "All", fields = {
        {"i", 0, "integer"}, {"b", 1, "boolean"}, {"s", 2, "string"}, {"bin", 3, "binary"},
        {"d", 4, "double"}, {"money", 5, "integer", decimals = 2}, {"item", 6, "Item"},
        {"ints", 7, "integer", array = true}, {"flags", 8, "boolean", array = true},
        {"names", 9, "string", array = true}, {"ratios", 10, "double", array = true},
        {"items", 11, "Item", array = true}, {"byid", 12, "Item", array = true, key = 0},
        {"dict", 13, "Pair", array = true, key = 0, map = true}, {"chain", 20, "Node"},
        {"prices", 21, "integer", array = true, decimals = 1}, {"big", 40000, "integer"} } },
    }))
    All = core.querytype(ALL, "All")
  )");
  // The inline limit comes from the 16-bit word: (32766 + 1) * 2 = 65534 still fits, while 32767
  // would need 65536. In byid the outer keys must equal the ids inside, because decode rebuilds
  // them from the id.
  const char* values[] = {
      "{ i = 0, b = true, s = '', bin = '\\0\\1\\255', d = 0.5 }",
      "{ i = -1, b = false, s = 'a\\0b', d = -1e300, money = 3.14 }",
      "{ i = 32766, big = 32767 }",                        // the last inline value, the first that is not
      "{ i = 2147483647, big = -2147483648 }",             // the 32-bit edges
      "{ i = 2^40 + 7, big = -(2^52) }",                   // 64-bit
      "{ item = { id = 1, count = 100000, tag = 'x' } }",  // nested struct
      "{ ints = { 1, -1, 2^33 }, flags = { true, false }, names = { 'a', '', 'ccc' }, ratios = { 1.5, -2 } }",
      "{ ints = {}, flags = {}, names = {}, ratios = {}, items = {} }",  // empty arrays stay tables
      "{ items = { { id = 1 }, { id = 2, tag = 't' } }, prices = { 1.5, 20.1 } }",
      "{ byid = { [7] = { id = 7, count = 1 }, [9] = { id = 9 } } }",
      "{ dict = { one = 1, two = 2 } }",
      "{ chain = { value = 1, next = { value = 2, next = { value = 3 } } } }",
  };
  for (const char* v : values) {
    std::string value = v;
    EXPECT_EQ(Run("return roundtrip(All, " + value + ")"), Run("return S.show(" + value + ")")) << value;
    // Unpacking can leave zero bytes after the message, since it works in groups of eight, so
    // decode has to stop at the message's own end.
    EXPECT_EQ(Run("local st = All local bin = core.pack(core.encode(st, " + value +
                  ")) return S.show((core.decode(st, core.unpack(bin))))"),
              Run("return S.show(" + value + ")"))
        << value;
  }
  // Fixed point rounds to its decimals; integers keep exact 64-bit values up to 2^53.
  EXPECT_EQ(Run("return roundtrip(All, { money = 1.005 + 1e-9, prices = { 0.04 } })"),
            "{money=1.01,prices={1=0}}");
  // decode fills a given table, keeps what the message does not carry, and reports its size.
  EXPECT_EQ(Run("local bin = core.encode(All, { i = 5 }) .. 'tail' "
                "local t = { keep = 1 } local r, n = core.decode(All, bin, t) "
                "return tostring(r == t) .. S.show(t) .. n .. '/' .. #bin"),
            "true{i=5,keep=1}4/8");
}

TEST_F(SprotoTest, FieldsUnknownToTheReaderAreSkipped) {
  // The old reader has to step over the data of tags 1 and 5 by their lengths. z is 70000, too
  // large for an inline word, so its value lies behind the skipped data and a wrong step would
  // spoil it.
  EXPECT_EQ(Run(R"(
    local new = core.newproto(S.build({ { name = "M", fields = { {"a", 0, "integer"},
      {"added", 1, "string"}, {"list", 5, "integer", array = true}, {"z", 9, "integer"} } } }))
    local old = core.newproto(S.build({ { name = "M", fields = { {"a", 0, "integer"}, {"z", 9, "integer"} } } }))
    local bin = core.encode(core.querytype(new, "M"), { a = 1, added = "x", list = { 1, 2 }, z = 70000 })
    return S.show((core.decode(core.querytype(old, "M"), bin)))
  )"),
            "{a=1,z=70000}");
}

// Each group of eight bytes becomes a mask and its non-zero bytes, lowest bit first: 51 has bits
// 0, 4 and 6 set for 08, 03 and 02. A full group starts a raw run instead, ff followed by the
// number of further groups. For 2100 bytes that is 2 + 2048, then 2 + 48 for six more groups, then
// a mask and 4 bytes: 2105.
TEST_F(SprotoTest, ZeroPackingFollowsTheDocumentedLayout) {
  struct Case {
    const char* unpacked;  // Lua expression
    const char* packed;    // hex
  } cases[] = {
      {"S.unhex('08 00 00 00 03 00 02 00 19 00 00 00 aa 01 00 00')", "51 08 03 02 31 19 aa 01"},
      {"''", ""},
      {"'\\0'", "00"},           // one zero byte: an empty mask
      {"'\\1\\0\\0'", "01 01"},  // short input padded to eight
      {"string.rep('\\255', 16)", "ff 01 ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"},  // a run of 0xff
      {"string.rep('\\255', 8) .. '\\0'", "ff 00 ff ff ff ff ff ff ff ff 00"},  // 0xff data is no mask
  };
  for (const Case& c : cases) {
    std::string u = c.unpacked;
    EXPECT_EQ(Run("return S.hex(core.pack(" + u + "))"), c.packed) << u;
    // Unpacked data comes back in multiples of eight, so the check wants the input as a prefix and
    // nothing but zero bytes after it.
    EXPECT_EQ(Run("local u = " + u +
                  " local back = core.unpack(core.pack(u)) "
                  "return tostring(#back % 8 == 0 and back:sub(1, #u) == u and not back:sub(#u + "
                  "1):find('[^%z]'))"),
              "true")
        << u;
  }
  // A run of non-zero bytes, its length not a multiple of eight: copied raw, padded with zeros.
  EXPECT_EQ(Run("return S.hex(core.pack(string.rep('\\138', 30)))"),
            Run("return S.hex('\\255\\3' .. string.rep('\\138', 30) .. '\\0\\0')"));
  // A raw run holds at most 256 groups: 2100 non-zero bytes need two runs.
  EXPECT_EQ(Run("local p = core.pack(string.rep('\\7', 2100)) "
                "return #p .. ' ' .. p:byte(2) .. ' ' .. p:byte(2 + 2048 + 1) .. ' ' .. "
                "tostring(core.unpack(p):sub(1, 2100) == string.rep('\\7', 2100))"),
            "2105 255 255 true");
  // Nearly full groups stay inside a run; sparse ones end it.
  EXPECT_EQ(Run("return S.hex(core.pack(string.rep('\\1', 8) .. '\\1\\1\\1\\1\\1\\1\\0\\0' .. '\\1' .. "
                "string.rep('\\0', 7)))"),
            "ff 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 01 01");
  // Truncated packed streams are errors, not reads past the end.
  for (const char* bad : {"'\\255'", "'\\255\\0\\1\\2'", "'\\3\\9'", "'\\255\\1' .. string.rep('x', 15)"})
    EXPECT_EQ(Run(std::string("return tostring(pcall(core.unpack, ") + bad + "))"), "false") << bad;
}

TEST_F(SprotoTest, ProtocolsTypesDefaultsAndSharedSlots) {
  Run(R"(
    RPC = core.newproto(S.build({
      { name = "package", fields = { {"type", 0, "integer"}, {"session", 1, "integer"} } },
      { name = "login.request", fields = { {"user", 0, "string"}, {"level", 1, "integer", decimals = 1},
        {"tags", 2, "string", array = true}, {"pkg", 3, "package"}, {"ok", 4, "boolean"} } },
      { name = "login.response", fields = { {"ok", 0, "boolean"} } },
    }, { {"login", 1, request = "login.request", response = "login.response"}, {"ping", 2, confirm = true},
         {"notice", 3} }))
  )");
  // A lookup by name returns the tag first. The comparisons hold only if protocol and querytype
  // return equal handles for the same type.
  EXPECT_EQ(Run("local tag, req, resp = core.protocol(RPC, 'login') "
                "return tag .. tostring(req == core.querytype(RPC, 'login.request')) .. "
                "tostring(resp == core.querytype(RPC, 'login.response'))"),
            "1truetrue");
  // Looked up by tag, the first result is the name instead, and a protocol without types gives nil
  // for both.
  EXPECT_EQ(
      Run("local name, req, resp = core.protocol(RPC, 2) return name .. tostring(req) .. tostring(resp)"),
      "pingnilnil");
  // An unknown protocol returns no values at all, which select counts as 0. The parentheses around
  // querytype make sure tostring gets exactly one argument.
  EXPECT_EQ(Run("return select('#', core.protocol(RPC, 'absent')) .. select('#', core.protocol(RPC, 99)) "
                ".. tostring((core.querytype(RPC, 'nope')))"),
            "00nil");
  // A struct field is not expanded: its default is a table holding just the type name.
  EXPECT_EQ(Run("return S.show(core.default(core.querytype(RPC, 'login.request')))"),
            "{level=0,ok=false,pkg={__type=\"package\"},tags={},user=\"\"}");
  // The request/response flow the RPC wrapper builds: header .. content, packed, then split.
  EXPECT_EQ(Run(R"(
    local pkg = core.querytype(RPC, "package")
    local tag, req = core.protocol(RPC, "login")
    local wire = core.pack(core.encode(pkg, { type = tag, session = 7 }) .. core.encode(req, { user = "u" }))
    local bin = core.unpack(wire)
    local header_tmp = {}
    local header, size = core.decode(pkg, bin, header_tmp)
    local body = core.decode(req, bin:sub(size + 1))
    return header.type .. header_tmp.session .. body.user
  )"),
            "17u");
  EXPECT_EQ(Run("core.saveproto(RPC, 3) return tostring(core.loadproto(3) == RPC)"), "true");
  // This test puts nothing in slot 4, and loading it raises an error instead of returning nil.
  EXPECT_EQ(Run("return tostring(pcall(core.loadproto, 4))"), "false");
  {
    // The capture has to exist before dumpproto runs, because the dump goes to the log and not to
    // the caller.
    engine::ScopedLogCapture log;
    Run("core.dumpproto(RPC) return true");
    EXPECT_TRUE(log->Contains("login.request"));
    EXPECT_TRUE(log->Contains("ping (2) response nil"));
  }
}

// The 45 bytes are 10 of header, 7 for the name and 28 for the children. The loop cuts at lengths
// 0 to 44, so 45 refusals mean that no shorter prefix was accepted.
TEST_F(SprotoTest, BadInputIsAnErrorNeverACrash) {
  // Every cut of a valid message is refused.
  EXPECT_EQ(Run(R"(
    local bin = core.encode(Person, { name = "Bob", age = 40, children = { { name = "Al", age = 70000 } } })
    local refused = 0
    for n = 0, #bin - 1 do if not pcall(core.decode, Person, bin:sub(1, n)) then refused = refused + 1 end end
    return tostring(refused == #bin) .. " " .. #bin
  )"),
            "true 45");
  // The decode cases break one rule at a time: a length of 255 with nothing behind it, an integer
  // of 3 bytes, a data field with no length, an element width of 5, and a width of 4 with 3 bytes
  // left. Encode errors carry the path to the value, such as .children[1].name.
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"core.encode(Person, { age = 'old' })", "encode Person: .age is not an integer (got string)"},
      {"core.encode(Person, { age = 1.5 })", ".age is not an integer"},
      {"core.encode(Person, { marital = 1 })", ".marital is not a boolean (got number)"},
      {"core.encode(Person, { children = { { name = {} } } })",
       ".children[1].name is not a string (got table)"},
      {"core.encode(Person, { children = 3 })", ".children is not a table (array) (got number)"},
      {"core.encode(Data, { number = 2^64 })", ".number is out of the 64-bit integer range"},
      {"core.encode(Person, 'x')", "bad argument #2"},
      {"core.encode(nil, {})", "Need a sproto_type object"},
      {"core.encode(DOC, {})", "Need a sproto_type object"},
      {"core.decode(Person, S.unhex('01 00 00 00 ff 00 00 00'))", "data entry runs past the end"},
      {"core.decode(Person, S.unhex('02 00 01 00 00 00 03 00 00 00 01 02 03'))",
       "an integer must be 4 or 8 bytes"},
      {"core.decode(Person, S.unhex('02 00 00 00 02 00'))", "truncated data length"},
      {"core.decode(Data, S.unhex('01 00 00 00 04 00 00 00 05 01 00 00'))", "elements of 5 bytes"},
      {"core.decode(Data, S.unhex('01 00 00 00 04 00 00 00 04 01 00 00'))", "is cut short"},
      {"core.decode(Person, 42)", "string expected"},
  };
  for (const Case& c : cases) {
    std::string r = Run(std::string("local ok, e = pcall(function() return ") + c.call +
                        " end) return tostring(ok) .. ' ' .. tostring(e)");
    // rfind with position 0 matches only at the start, so this tests that the call failed, apart
    // from the wording checked next.
    EXPECT_EQ(r.rfind("false", 0), 0u) << c.call;
    EXPECT_NE(r.find(c.error), std::string::npos) << c.call << ": " << r;
  }
  // Nesting is bounded on both ways.
  Run("NODE = core.newproto(S.build({ { name = 'N', fields = { {'n', 0, 'N'} } } })) N = "
      "core.querytype(NODE, 'N')");
  EXPECT_NE(Run("local t = {} local c = t for i = 1, 100 do c.n = {} c = c.n end "
                "return select(2, pcall(core.encode, N, t))")
                .find("nests deeper than 64 levels"),
            std::string::npos);
  // The bytes are nested by hand, since the encoder refuses to write a message this deep.
  EXPECT_NE(Run("local bin = S.struct({}) for i = 1, 100 do bin = S.struct({ { 0, data = bin } }) end "
                "return select(2, pcall(core.decode, N, bin))")
                .find("nests deeper than 64 levels"),
            std::string::npos);
  // Sixty nested tables stay under the limit, and stepping down through 60 fields must end at the
  // empty innermost one.
  EXPECT_EQ(Run("local t = {} local c = t for i = 1, 60 do c.n = {} c = c.n end "
                "local back = core.decode(N, core.encode(N, t)) for i = 1, 60 do back = back.n end "
                "return S.show(back)"),
            "{}");
}

TEST_F(SprotoTest, MalformedSchemasAndStaleHandlesAreRefused) {
  const char* schemas[] = {
      "''",
      "'\\1\\0'",                                                             // field word missing
      "S.struct({ { 0, data = S.entry(S.struct({ { 1, data = '' } })) } })",  // a type without a name
      "S.build({ { name = 'A', fields = { {'x', 0, 'integer'}, {'y', 0, 'integer'} } } })",  // tag twice
      "S.build({ { name = 'A', fields = { {'x', 0, 'A', array = true, key = 5} } } })",      // no such key
      "S.build({ { name = 'A', fields = {} }, { name = 'A', fields = {} } })",               // name twice
      "S.struct({ { 0, data = S.entry(S.struct({ { 0, data = 'A' }, { 1, data = S.entry(S.struct({ "
      "{ 0, data = 'f' }, { 2, int = 9 }, { 3, int = 0 } })) } })) } })",  // type index out of range
      "S.struct({ { 0, data = S.entry(S.struct({ { 0, data = 'A' }, { 1, data = S.entry(S.struct({ "
      "{ 0, data = 'f' }, { 1, int = 7 }, { 3, int = 0 } })) } })) } })",  // unknown builtin
  };
  for (const char* s : schemas) {
    // A malformed schema is reported as nil plus a message, not raised, so no pcall is needed
    // here.
    std::string r =
        Run(std::string("local p, e = core.newproto(") + s + ") return tostring(p) .. ' ' .. tostring(e)");
    EXPECT_EQ(r.rfind("nil Failed to load the sproto schema: ", 0), 0u) << s << ": " << r;
  }
  // Two zero bytes are a struct with a field count of zero, which is valid; the empty string above
  // lacks even the count.
  EXPECT_EQ(Run("return tostring(core.newproto('\\0\\0') ~= nil)"), "true");  // the empty schema
  // The type handle t was taken from p, so deleting p must make it unusable too. The two error
  // messages are joined before the search.
  EXPECT_NE(Run("local p = core.newproto(S.build({ { name = 'A', fields = {} } })) local t = "
                "core.querytype(p, 'A') "
                "core.deleteproto(p) return select(2, pcall(core.encode, t, {})) .. select(2, "
                "pcall(core.querytype, p, 'A'))")
                .find("Need a sproto_type object"),
            std::string::npos);
  // The second delete must raise an error. DOC is gone afterwards, and Person and Data with it,
  // but the next test builds its own.
  EXPECT_EQ(Run("return tostring(pcall(core.deleteproto, DOC)) .. tostring(pcall(core.deleteproto, DOC))"),
            "truefalse");
}

}  // namespace
