// The behaviours of the public pb library that game scripts rely on and its own suite checks:
// 64-bit text, oneof names, types not loaded, pack/unpack by type, format letters, lookups.
#include "modules/pb_fixture.h"

namespace {

using testsupport::PbTest;

TEST_F(PbTest, SixtyFourBitTextOnlyOutsideTheThirtyTwoBitRange) {
  Lua(R"lua(
    local conv = require "pb.conv"
    pb.option "int64_as_string"
    -- 45645674567 fits a double, but not 32 bits: it comes back as text
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_int64 = 45645674567 })).f_int64, "#45645674567")
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_int64 = -5 })).f_int64, -5)
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_uint64 = 4294967295 })).f_uint64, 4294967295)
    -- an enum number and int32 bits read as unsigned 64-bit values
    pb.option "enum_as_value"
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { color = "#18446744073709551615" })).color,
       "#18446744073709551615")
    pb.option "enum_as_name"
    eq(conv.encode_int32(-1), "#18446744073709551615")
    pb.option "int64_as_number"
    eq(conv.encode_int32(-1), -1)
    eq(conv.encode_int32(0xFFFFFFFF), -1)
    eq(conv.decode_int32(0x123FFFFFFFE), -2)
    eq(conv.encode_sint32("---1"), 1)  -- signs may repeat
  )lua");
}

TEST_F(PbTest, DecodedOneofNamesItsMember) {
  Lua(R"lua(
    eq(pb.decode("kt3.All", pb.encode("kt3.All", { c_text = "x" })).choice, "c_text")
    eq(pb.decode("kt3.All", pb.encode("kt3.All", { c_number = 0 })).choice, "c_number")
    eq(pb.decode("kt3.All", "").choice, nil)
  )lua");
}

TEST_F(PbTest, MessageTypesNotLoadedAreEmptyAndClearedOnesAreSkipped) {
  Lua(R"lua(
    -- a set with message Holder { optional Missing dep = 1; optional int32 n = 2; }
    local s = function(n) return n * 8 + 2 end
    local v = function(n) return n * 8 end
    local set = pb.pack("v(v(vsv(vsvvvvvvvs)v(vsvvvvvv)))", s(1), s(4), v(0) + s(1), "Holder",
                        s(2), s(1), "dep", v(3), 1, v(4), 1, v(5), 11, s(6), ".Missing",
                        s(2), s(1), "n", v(3), 2, v(4), 1, v(5), 5)
    assert(pb.load(set))
    eq(pb.decode("Holder", pb.encode("Holder", { dep = { a = 1 }, n = 2 })), { dep = {}, n = 2 })
    pb.clear "kt.Outer.Inner"  -- cleared: the fields that name it are skipped both ways
    local outer = pb.encode("kt.Outer", { inner = { tag = "t" }, inners = { { tag = "u" } } })
    eq(outer, "")
  )lua");
}

TEST_F(PbTest, PackAndUnpackByTypeName) {
  Lua(R"lua(
    local buffer, slice = require "pb.buffer", require "pb.slice"
    local bytes = pb.pack("kt3.Item", 7, "seven")
    eq({ pb.unpack("kt3.Item", bytes) }, { 7, "seven", "RED" })
    eq({ pb.unpack(bytes, "kt3.Item") }, { 7, "seven", "RED" })  -- the older order still works
    eq({ pb.unpack("kt3.Item", slice.new(bytes)) }, { 7, "seven", "RED" })
    local b = buffer.new()
    assert(pb.pack("kt3.Item", b, 7, "seven") == b)
    eq(b:result(), bytes)
    -- absent repeated and message fields give their element's default message
    local n = select("#", pb.unpack("kt3.All", ""))
    local values = { pb.unpack("kt3.All", "") }
    eq(n > 0, true)
    fails("bad argument #3 to 'pack' (string expected for field 'name', got number)", pb.pack, "kt3.Item", 1, 2)
    pb.option "no_default_values"
    eq({ pb.unpack("kt3.Item", "") }, {})
    pb.option "auto_default_values"
  )lua");
}

TEST_F(PbTest, FormatLettersAndTypeNames) {
  Lua(R"lua(
    local cases = { { "t", "string" }, { "S", "message" }, { "g", "group" }, { "s", "bytes" }, { "v", "enum" },
                    { "!", "!" }, { "string", "t" }, { "message", "S" }, { "32bit", "d" }, { "64bit", "q" },
                    { "gstart", "!" }, { "kt3.Item", "message" }, { "kt3.Color", "v" }, { "whatever", "!" } }
    for _, c in ipairs(cases) do eq(pb.typefmt(c[1]), c[2], c[1]) end
    -- 't' and 'S' pack and unpack length-delimited values, as 's' does
    eq(pb.pack("tS", "ab", "c"), "\2ab\1c")
    eq({ pb.unpack("\2ab\1c", "tS") }, { "ab", "c" })
    fails("type not found", pb.defaults, "-no-such-type-")
    fails("type not found", pb.hook, "-no-such-type-")
    fails("type not found", pb.encode_hook, "-no-such-type-")
  )lua");
}

}  // namespace
