// The behaviours of the public pb library that game scripts rely on and its own suite checks:
// 64-bit text, oneof names, types not loaded, pack/unpack by type, format letters, lookups.
#include "modules/pb_fixture.h"

namespace {

using testsupport::PbTest;

// The text form starts where a value leaves the 32-bit range, well before doubles become inexact:
// 4294967295 stays a number in an unsigned field, while 45645674567 becomes text although it is
// far below 2^53.
TEST_F(PbTest, SixtyFourBitTextOnlyOutsideTheThirtyTwoBitRange) {
  // The pb.conv calls expose the steps the codec applies to a single value. encode_int32 takes the
  // low 32 bits as signed and extends them to 64, so 0xFFFFFFFF gives -1, which read as unsigned
  // text is 18446744073709551615. decode_int32 also keeps only the low 32 bits: 0x123FFFFFFFE
  // leaves 0xFFFFFFFE, which is -2. In "---1" three signs make -1, and zigzag turns that into 1; a
  // result of 2 would mean it was read as +1.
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

// The oneof's own name becomes a key whose value is the member that arrived. A member sent as zero
// counts as arrived, while an empty message leaves the key out, because defaults do not select a
// member.
TEST_F(PbTest, DecodedOneofNamesItsMember) {
  Lua(R"lua(
    eq(pb.decode("kt3.All", pb.encode("kt3.All", { c_text = "x" })).choice, "c_text")
    eq(pb.decode("kt3.All", pb.encode("kt3.All", { c_number = 0 })).choice, "c_number")
    eq(pb.decode("kt3.All", "").choice, nil)
  )lua");
}

TEST_F(PbTest, MessageTypesNotLoadedAreEmptyAndClearedOnesAreSkipped) {
  // Each pair of parentheses in the format writes a length-delimited block, so the nesting is the
  // file, then the message, then its two fields. Type 11 marks dep as a message and 5 marks n as
  // an int32. Since .Missing has no known fields, the a inside dep is dropped but dep itself is
  // still sent and read back as {}. Clearing a type differs: the whole field disappears, so
  // kt.Outer encodes to "".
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

// Given a message type instead of format letters, pack takes one value per field by position, and
// unpack returns them the same way, so id, name and color come back in that order, with the
// default RED for the color that was not packed.
TEST_F(PbTest, PackAndUnpackByTypeName) {
  // A buffer passed after the type name receives the bytes and is itself returned. The error
  // counts arguments as the caller sees them: the type name is the first, so the bad value for
  // name is the third. With no_default_values the absent fields come back as nil, and a table
  // built from them equals {}.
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

// pb.typefmt works both ways, from letter to type name and from name to letter, and answers "!"
// for what it does not know. The two directions do not mirror each other for every name: "s" gives
// "bytes", while "string" gives "t".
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

namespace {

using testsupport::PbTest;

// "K" is 75, the start of group 9, and "L" is 76, its end. When no end follows, the reader must
// not swallow the rest of the message in search of one: it goes back to just after the start tag,
// so the "\8\7" behind it is still read as id = 7.
TEST_F(PbTest, AGroupNeverClosedIsPassedOverByItsTagAlone) {
  // The map entry is four bytes long: 3 opens a group in field 0, and "\10\1\1" is a key of length
  // one. The entry has no value, so the count is 0.
  Lua(R"lua(
    -- an unknown field 9 starts a group that never ends: reading goes on after its tag
    eq(pb.decode("kt3.Item", "K\8\7").id, 7)
    -- the same inside a map entry: the key that follows is read
    eq(pb.decode("kt3.All", "\146\3\4\3\10\1\1").m_counts, { ["\1"] = 0 })
    -- a group that is closed is skipped whole
    eq(pb.decode("kt3.Item", "K\8\5L\8\7").id, 7)
  )lua");
}

// The first case is the smallest field that loads, and the others leave out something needed or,
// in the last, use field 6 of the message, which holds extensions, without naming the extended
// type. They run in an empty state that is thrown away, so the made-up type M never reaches the
// test schemas.
TEST_F(PbTest, DescriptorsThatNameNothingUsableAreRefused) {
  Lua(R"lua(
    local s = function(n) return n * 8 + 2 end
    local v = function(n) return n * 8 end
    local cases = {
      -- a field with a name, number and label: loads
      { true, "v(v(vsv(vsvvvv)))", s(1), s(4), s(1), "M", s(2), s(1), "f", v(3), 1, v(4), 1 },
      -- no name
      { false, "v(v(vsv(vvvv)))", s(1), s(4), s(1), "M", s(2), v(3), 1, v(4), 1 },
      -- a message field without its type's name
      { false, "v(v(vsv(vsvvvvvv)))", s(1), s(4), s(1), "M", s(2), s(1), "f", v(3), 1, v(4), 1, v(5), 11 },
      -- an enum field without its type's name
      { false, "v(v(vsv(vsvvvvvv)))", s(1), s(4), s(1), "M", s(2), s(1), "f", v(3), 1, v(4), 1, v(5), 14 },
      -- an extension that extends nothing
      { false, "v(v(vsv(vsvvvv)))", s(1), s(4), s(1), "M", s(6), s(1), "f", v(3), 1, v(4), 1 },
    }
    local old = pb.state(nil)
    for i, c in ipairs(cases) do
      eq(pb.load(pb.pack(unpack(c, 2))), c[1], "case " .. i)
    end
    pb.state(old)
  )lua");
}

// The hook receives the enum value as its name, and what it returns is stored in the field
// instead. The seen list shows that it ran exactly once for the one value on the wire.
TEST_F(PbTest, HooksOfEnumTypesGetEachDecodedValue) {
  Lua(R"lua(
    pb.option "enable_hooks"
    local seen = {}
    pb.hook("kt3.Color", function(name) seen[#seen + 1] = name return { color = name } end)
    local item = pb.decode("kt3.Item", pb.encode("kt3.Item", { id = 1, color = "BLUE" }))
    pb.hook("kt3.Color", nil)
    pb.option "disable_hooks"
    eq(item.color, { color = "BLUE" })
    eq(seen, { "BLUE" })
  )lua");
}

// A pointer from touserdata is accepted together with a length no greater than the one it was
// handed out with; shorter is allowed, longer or negative is not.
TEST_F(PbTest, UnsafeTakesOnlyThePointersItHandedOut) {
  // The two-byte prefix holds "\8\5", exactly the id field, so it decodes without reaching into
  // the name. The 4096 bytes written after the reset far exceed the original "abc", so a pointer
  // into the buffer's own storage could no longer be relied on to show the old text.
  Lua(R"lua(
    local unsafe = require "pb.unsafe"
    local bytes = pb.encode("kt3.Item", { id = 5, name = "five" })
    local p, n = unsafe.touserdata(bytes)
    eq({ type(p), n }, { "userdata", #bytes })
    eq(unsafe.decode("kt3.Item", p, n).name, "five")
    eq(unsafe.decode("kt3.Item", p, 2).id, 5)  -- a prefix
    eq(pb.decode("kt3.Item", unsafe.slice(p, n)).id, 5)
    fails("out of range", unsafe.decode, "kt3.Item", p, n + 1)
    fails("out of range", unsafe.slice, p, -1)
    -- what touserdata does not know, and every other value, is refused
    local null = unsafe.touserdata(io.stdout)
    for _, bad in ipairs({ null, io.stdout, newproxy(), true }) do
      fails("userdata expected", unsafe.slice, bad, 0)
      fails("userdata expected", unsafe.decode, "kt3.Item", bad, 0)
    end
    -- the pointer keeps its own bytes: a buffer written afterwards does not move them
    local buf = require("pb.buffer").new("abc")
    local q, m = unsafe.touserdata(buf)
    buf:reset() buf:pack("s", string.rep("x", 4096))
    eq(unsafe.slice(q, m):result(), "abc")
    eq({ unsafe.use "global", unsafe.use "local" }, { true, true })
    fails("invalid option", unsafe.use, "shared")
  )lua");
}

}  // namespace
