// The low-level parts of pb: buffer packing, slice views and unpacking, conv, io and hex.
#include "modules/pb_fixture.h"

namespace {

using testsupport::PbTest;

// The cases in the table are appended to one shared buffer, and tohex with a negative start shows
// just the last bytes, so the third column must be the exact byte count of that encoding. 'i'
// takes 4294967295 as -1 and sign-extends it to a ten-byte varint, 'j' zigzags the same -1 to 01,
// and 'u' keeps it unsigned in five bytes.
TEST_F(PbTest, BufferPacksEveryFormat) {
  // Parentheses put a length before what they enclose: the inner pair of ((vvv)) yields 03 01 02
  // 03, four bytes, so the outer pair adds 04. For 200 bytes the length is the varint C8 01, and 2
  // + 200 + 1 gives 203. '#' does this afterwards from an offset: encode leaves 08 01 in b, and
  // '#' with 0 inserts 02 before it. Values near 2^63 are '#' strings because a double would round
  // them.
  Lua(R"lua(
    local buffer = require "pb.buffer"
    eq(buffer.pack("vvv", 1, 2, 3), "\1\2\3")
    eq(buffer.tohex(pb.pack("d", 4294967295)), "FF FF FF FF")
    eq(buffer.tohex(pb.pack("q", "#9223372036854775807")), "FF FF FF FF FF FF FF 7F")
    eq(pb.pack("s", "foo"), "\3foo")
    eq(pb.pack("cc", "foo", "bar"), "foobar")
    eq(buffer():pack("vvv", 1, 2, 3):result(), "\1\2\3")
    eq(buffer("foo", "bar"):result(), "foobar")

    local b = buffer.new()
    local cases = {
      { "b", true, 1, "01" }, { "f", 0.125, 4, "00 00 00 3E" }, { "F", 0.125, 8, "00 00 00 00 00 00 C0 3F" },
      { "i", 4294967295, 10, "FF FF FF FF FF FF FF FF FF 01" }, { "j", 4294967295, 1, "01" },
      { "u", 4294967295, 5, "FF FF FF FF 0F" }, { "x", 4294967295, 4, "FF FF FF FF" },
      { "y", -1, 4, "FF FF FF FF" }, { "I", "#9223372036854775807", 9, "FF FF FF FF FF FF FF FF 7F" },
      { "J", "#9223372036854775807", 10, "FE FF FF FF FF FF FF FF FF 01" },
      { "U", "#0xFFFFFFFFFFFFFFFF", 10, "FF FF FF FF FF FF FF FF FF 01" },
      { "X", "#9223372036854775807", 8, "FF FF FF FF FF FF FF 7F" }, { "Y", -2, 8, "FE FF FF FF FF FF FF FF" },
    }
    for _, c in ipairs(cases) do
      b:pack(c[1], c[2])
      eq(b:tohex(-c[3]), c[4], "format " .. c[1])
    end
    assert(#b > 0)
    eq(#b:reset(), 0)
    assert(tostring(b):match "pb.Buffer")

    eq(b:pack("(vvv)", 1, 2, 3):tohex(), "03 01 02 03")
    eq(buffer.new():pack("((vvv))", 1, 2, 3):tohex(), "04 03 01 02 03")
    -- a nested value of more than 127 bytes widens its length prefix
    eq(buffer.new():pack("(c)v", ("x"):rep(200), 7):tohex(1, 2), "C8 01")
    eq(#buffer.new():pack("(c)v", ("x"):rep(200), 7), 203)

    fails("unmatch '(' in format", pb.pack, "(")
    fails("unexpected ')' in format", pb.pack, ")")
    fails("number expected for type 'int32', got string", pb.pack, "i", "foo")
    fails("integer format error: 'foo'", pb.pack, "v", "foo")
    fails("number has no integer representation", pb.pack, "v", 1e308)
    fails("number expected for type 'int32', got boolean", pb.pack, "i", true)
    fails("invalid formater: '!'", pb.pack, "!")

    b = buffer.new()
    fails("encode bytes fail", b.pack, b, "#", 10)
    assert(pb.encode("kt3.Item", { id = 1 }, b) == b)
    eq(#b, 2)
    b:pack("#", 0)  -- the length of what follows offset 0
    eq(b:tohex(), "02 08 01")
    eq(pb.decode("kt3.Item", buffer.new(pb.encode("kt3.Item", { id = 5 }))).id, 5)

    -- given a message type, pack and unpack take the fields in field-number order
    local packed = pb.pack("kt3.Item", 5, nil, "BLUE")
    eq(pb.decode("kt3.Item", packed), { id = 5, name = "", color = "BLUE" })
    eq({ pb.unpack(pb.encode("kt3.Item", { id = 7, name = "x" }), "kt3.Item") }, { 7, "x", "RED" })
    fails("string expected for field 'name', got number", pb.pack, "kt3.Item", 1, 2)
  )lua");
}

// level(-1) gives the position, first byte and last byte of the current view, counted from 1.
// Entering 03 01 02 03 reads the length 3, moves the outer position to 5, just past the value, and
// opens a view of bytes 2 to 4. Leaving returns to the outer view at 5, so +s with -4 steps back
// to 1 and reads the string whole.
TEST_F(PbTest, SliceViewsAndUnpacking) {
  // '@' yields the position, '*' sets it and '+' shifts it. The error cases run fails inside pcall
  // so that a mismatch is reported with its case number. In the last part, 5 * 8 is the tag of
  // field 5 with wire type 0; the value 3 is read as well but dropped, because a call that is not
  // the last argument passes on one result. That leaves the view at tag 20 * 8 + 2, and enter then
  // consumes the length of the embedded message.
  Lua(R"lua(
    local slice = require "pb.slice"
    local s = slice.new "\3\1\2\3"
    eq(#s, 4); eq(s:level(), 1); eq({ s:level(-1) }, { 1, 1, 4 }); eq(s:level(2), nil)
    assert(s:enter() == s)
    eq(s:level(), 2); eq({ s:level(-1) }, { 2, 2, 4 }); eq({ s:level(1) }, { 5, 1, 4 })
    eq({ s:unpack "vvv" }, { 1, 2, 3 })
    eq(s:unpack "v", nil)
    assert(s:leave() == s)
    eq(s:unpack("+s", -4), "\1\2\3")
    s = slice "\3\1\2\3"
    for i = 2, 20 do s:enter(1, 4); eq(s:level(), i) end
    eq(s:tohex(), "03 01 02 03"); eq(s:result(-3), "\1\2\3"); eq(#s, 4)
    eq(#s:reset(), 0); eq(#s:reset "foo", 3); s:delete(); eq(#s, 0)
    s:reset "\1\2\3"
    eq({ s:leave() }, { s, 1 })
    assert(tostring(s):match "pb.Slice")

    eq({ pb.unpack("\255\1", "v@") }, { 255, 3 })
    eq({ pb.unpack("\1", "v*v", 1) }, { 1, 1 })
    eq({ slice.unpack("\1\2\3", "vvv") }, { 1, 2, 3 })
    eq(pb.unpack("\255\255\255\255", "d"), 4294967295)
    eq(pb.unpack("\3foo", "s"), "foo")
    eq({ pb.unpack("foobar", "cc", 3, 3) }, { "foo", "bar" })
    eq(pb.unpack("\255\255\255\127\255", "v"), 0xFFFFFFF)
    eq({ pb.unpack(pb.pack("ijfFbyY", -5, -6, 0.5, 0.25, true, -7, -8), "ijfFbyY") }, { -5, -6, 0.5, 0.25, true, -7, -8 })
    pb.option "int64_as_string"
    eq(pb.unpack("\255\255\255\255\255\255\255\127", "q"), "#9223372036854775807")
    pb.option "int64_as_number"

    local cases = {
      { "invalid varint value at offset 1", ("\255"):rep(10), "v" },
      { "invalid varint value at offset 1", "\255\255\255", "i" },
      { "invalid bytes value at offset 1", "\3\1\2", "s" },
      { "invalid fixed32 value at offset 1", "\1\2\3", "d" },
      { "invalid fixed64 value at offset 1", "\1\2\3", "q" },
      { "invalid sub string at offset 1", "\3\1\2", "c", 5 },
      { "invalid formater: '!'", "\1", "!" },
      -- an offset whose sum with the position leaves the 64-bit range
      { "position out of range for '*'", "abc", "*", -2^63 },
      { "position out of range for '+'", "\1\2", "v+", "#9223372036854775807" },
      { "string/buffer/slice expected, got boolean", true, "v" },
    }
    for i, c in ipairs(cases) do
      local ok, err = pcall(fails, c[1], pb.unpack, unpack(c, 2))
      if not ok then error("case " .. i .. ": " .. err, 0) end
    end
    fails("position out of range for '*'", function() slice.new("abc"):unpack("*", -2^63) end)
    eq(slice.new("abc"):unpack("*v", -2^62), 97)  -- far but in range: clamped to the start
    fails("bytes wireformat expected at offset 1", function() slice "\1":enter() end)
    fails("level (3) exceed max level 2", function() local t = slice.new "\1\2\3"; t:enter(); t:leave(3) end)

    -- a slice entered on an embedded message decodes just that message
    local view = slice.new(pb.encode("kt3.All", { f_int32 = 3, f_item = { id = 9 } }))
    eq(view:unpack "vv", 5 * 8)
    eq(view:unpack "v", 20 * 8 + 2)
    view:enter()
    eq(pb.decode("kt3.Item", view).id, 9)
  )lua");
}

// Zigzag interleaves the signs: -123 becomes 2 * 123 - 1 = 245 and 123 becomes 246. The int32
// conversions keep the low 32 bits and read them as signed, so 0x123FFFFFFFE is cut to 0xFFFFFFFE,
// which is -2. 123.125 has an exact binary form, so it survives the 32-bit float unchanged.
TEST_F(PbTest, ConvIoAndHex) {
  // The int64 option outlasts the call that sets it, so it is put back to numbers after the string
  // checks. The error text is searched for the file name in plain mode, since a temporary path may
  // hold characters that are special in Lua patterns.
  Lua(R"lua(
    local conv, pbio = require "pb.conv", require "pb.io"
    local cases = {
      { "encode_uint32", -1, 0xFFFFFFFF }, { "decode_uint32", 0xFFFFFFFF, 0xFFFFFFFF },
      { "encode_int32", 0x12300000123, 0x123 }, { "encode_int32", 0xFFFFFFFF, -1 }, { "decode_int32", 0x123FFFFFFFE, -2 },
      { "encode_sint32", 0, 0 }, { "encode_sint32", -1, 1 }, { "encode_sint32", 1, 2 }, { "encode_sint32", -123, 245 },
      { "encode_sint64", 123, 246 }, { "decode_sint32", 245, -123 }, { "decode_sint32", 0xFFFFFFFF, -0x80000000 },
      { "decode_sint64", 0xFFFFFFFE, 0x7FFFFFFF },
    }
    for _, c in ipairs(cases) do eq(conv[c[1]](c[2]), c[3], c[1] .. "(" .. c[2] .. ")") end
    eq(conv.decode_float(conv.encode_float(123.125)), 123.125)
    eq(conv.decode_double(conv.encode_double(123.125)), 123.125)
    eq(conv.encode_float(1), 0x3F800000)
    pb.option "int64_as_string"
    eq(conv.decode_sint64(conv.encode_sint64("#1311768467294899695")), "#1311768467294899695")
    pb.option "int64_as_hexstring"
    eq(conv.decode_sint64(conv.encode_sint64("#0x1234567890ABCDEF")), "#0x1234567890ABCDEF")
    pb.option "int64_as_number"
    fails("number/string expected, got boolean", conv.encode_sint64, true)
    fails("integer format error: '@xyz'", conv.encode_sint64, "@xyz")

    local name = os.tmpname()
    assert(pbio.dump(name, "a\0", "b"))
    eq(pbio.read(name), "a\0b")
    os.remove(name)
    local none, err = pbio.read(name)
    eq(none, nil); assert(err:find(name, 1, true))
    eq(select(1, pbio.dump("/nonexistent/dir/file", "x")), nil)

    eq(pb.tohex("\1\2\255"), "01 02 FF"); eq(pb.tohex("\1\2\3", 2), "02 03"); eq(pb.tohex(""), "")
    eq(pb.fromhex("0a 03 FF"), "\10\3\255"); eq(pb.fromhex(pb.tohex("\0\127\128")), "\0\127\128")
    eq(pb.result("abcdef", 2, -2), "bcde")
  )lua");
}

}  // namespace
