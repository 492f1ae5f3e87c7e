// The pb module on schemas compiled by protoc: round trips, defaults, options, repeated
// fields, maps, oneof, 64-bit values, unknown fields and the error paths.
#include "modules/pb_fixture.h"

namespace {

using testsupport::PbTest;

// The comparison uses eq, which also rejects keys missing from the expected table, so the round
// trip shows that decoding proto2 adds nothing that was not set. The sample floats, 0.125 and 0.5,
// are exact in binary; a value such as 0.1 would come back from a 32-bit float slightly changed
// and fail the exact match.
TEST_F(PbTest, EveryScalarTypeRoundTripsInProto2) {
  // The hex strings can be worked out by hand, since a tag is field number * 8 + wire type: 28 is
  // field 5 and 40 is field 8, both varints. A negative int32 is sign-extended to 64 bits, so -1
  // takes ten bytes. A sint32 is zigzag-coded, so -1 becomes 01. LEGEND is -3 and an enum is
  // written like an int32, hence FD, eight FF and 01 after the tag 98 01 (field 19).
  Lua(R"lua(
    local msg = {
      f_double = 0.125, f_float = 0.5, f_int64 = -12345678901234, f_uint64 = 12345678901234,
      f_int32 = -2101112222, f_fixed64 = 2^40, f_fixed32 = 4294967295, f_bool = true,
      f_string = "h\195\169llo", f_bytes = "\0\1\255", f_uint32 = 4294967295, f_sfixed32 = -123,
      f_sfixed64 = -456, f_sint32 = -1234, f_sint64 = -4321, f_enum = "LEGEND",
      f_point = { x = 1, y = -2 },
    }
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", msg)), msg)
    -- proto2 keeps what is set, zero included
    eq(hex(pb.encode("kt.Scalars", { f_int32 = 0, f_bool = false })), "28 00 40 00")
    eq(hex(pb.encode("kt.Scalars", { f_int32 = -1 })), "28 FF FF FF FF FF FF FF FF FF 01")
    eq(hex(pb.encode("kt.Scalars", { f_sint32 = -1, f_enum = "LEGEND" })), "88 01 01 98 01 FD FF FF FF FF FF FF FF FF 01")
    -- numeric text is a number; a float for an integer field is cut toward zero
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_int32 = "42", f_uint32 = 7.9 })), { f_int32 = 42, f_uint32 = 7 })
  )lua");
}

// The full message is checked with has rather than eq, because a decoded proto3 message also
// carries defaults that the input never named. Zero values inside lists, such as false, "RED" and
// "", must still be written: dropping one would shift the elements after it, and has compares them
// by index.
TEST_F(PbTest, Proto3SkipsZeroValuesAndFillsThemInOnDecode) {
  // Tags above 15 take two bytes, low seven bits first: B0 04 is 0x30 + 4 * 128 = 560, field 70 as
  // a varint; E8 03 is 488, field 61; A2 01 is 162, field 20 with wire type 2, and the 00 after it
  // is the length of the empty sub-message. Without that tag the reader could not tell an empty
  // f_item from an absent one.
  Lua(R"lua(
    local msg = {
      f_double = 1.5, f_float = -2, f_int64 = 3, f_uint64 = 4, f_int32 = -5, f_fixed64 = 6,
      f_fixed32 = 7, f_bool = true, f_string = "s", f_bytes = "b", f_uint32 = 8, f_sfixed32 = -9,
      f_sfixed64 = -10, f_sint32 = -11, f_sint64 = -12, f_color = "BLUE", f_item = { id = 1, name = "x" },
      f_point = { x = 3 }, r_int32 = { 1, -2, 3 }, r_sint32 = { -1, 1 }, r_fixed64 = { 1, 2 },
      r_float = { 0.5 }, r_bool = { true, false }, r_color = { "RED", "GREEN" }, r_string = { "a", "" },
      r_item = { { id = 1 }, {} }, r_unpacked = { 5, 6 },
    }
    local back = pb.decode("kt3.All", pb.encode("kt3.All", msg))
    has(back, msg)
    eq(back.r_item[2], { id = 0, name = "", color = "RED" })

    eq(pb.encode("kt3.All", { f_int32 = 0, f_string = "", f_bool = false, f_color = "RED", f_double = 0 }), "")
    -- explicit presence: proto3 optional and oneof members go out even when zero
    eq(hex(pb.encode("kt3.All", { maybe = 0 })), "B0 04 00")
    eq(hex(pb.encode("kt3.All", { c_number = 0 })), "E8 03 00")
    -- an empty sub-message is still sent
    eq(hex(pb.encode("kt3.All", { f_item = {} })), "A2 01 00")

    local empty = pb.decode("kt3.All", "")
    eq(empty.f_int32, 0); eq(empty.f_string, ""); eq(empty.f_bool, false); eq(empty.f_color, "RED")
    -- lists and maps start empty wherever defaults are filled in; sub-messages stay absent
    eq(empty.f_item, nil); eq(empty.r_int32, {}); eq(empty.m_counts, {})
    eq(empty.maybe, nil); eq(empty.c_text, nil)
    -- proto2 messages get no defaults unless asked
    eq(pb.decode("kt.Defaults", ""), {})
  )lua");
}

// Options stay in force until another one replaces them, so the order of the steps matters. The
// array check runs while no_default_values is still on, which is why f_int32 is nil beside the
// empty lists, and auto_default_values has to be back before the default sub-messages are checked.
TEST_F(PbTest, DefaultValueOptions) {
  // The input "\8\5" is field 1 as a varint with value 5. With use_default_metatable the defaults
  // are not copied: the table from pb.defaults is itself the metatable, so m.d_int reads 777 while
  // rawget finds nothing. The d_enum checks ask for the same defaults under both enum options, so
  // an answer kept from the earlier call with names would fail. Setting the defaults to nil drops
  // the script's table, and the next call gives the schema's values again.
  Lua(R"lua(
    eq(pb.decode("kt.Defaults", "\8\5"), { plain = 5 })
    local d = pb.defaults("kt.Defaults")
    eq(d.d_int, 777); eq(d.d_bool, true); eq(d.d_str, "foo"); eq(d.d_float, 0.125)
    eq(d.d_enum, "EPIC"); eq(d.d_bytes, "a\1\\z"); eq(d.d_inf, math.huge); eq(d.plain, nil)

    pb.option "use_default_values"
    has(pb.decode("kt.Defaults", "\8\5"), { plain = 5, d_int = 777, d_str = "foo", d_enum = "EPIC" })
    eq(getmetatable(pb.decode("kt.Defaults", "")), nil)

    pb.option "use_default_metatable"
    local m = pb.decode("kt.Defaults", "")
    assert(getmetatable(m) == pb.defaults("kt.Defaults"))
    eq(m.d_int, 777); eq(rawget(m, "d_int"), nil)

    pb.option "no_default_values"
    eq(pb.decode("kt3.All", ""), {})
    pb.option "decode_default_array"
    local arrays = pb.decode("kt3.All", "")
    eq(arrays.r_int32, {}); eq(arrays.m_counts, {}); eq(arrays.f_int32, nil)
    pb.option "no_decode_default_array"
    pb.option "auto_default_values"

    pb.option "decode_default_message"
    local t = pb.decode("kt3.All", "")
    eq(t.f_item, { id = 0, name = "", color = "RED" }); eq(t.c_item, nil)
    -- a recursive type gets one level of default sub-messages, not an endless chain
    local tree = pb.decode("kt.Tree", "")
    eq(tree.only, nil)
    pb.option "no_decode_default_message"

    pb.option "encode_default_values"
    eq(hex(pb.encode("kt3.Item", { id = 0, name = "" })), "08 00 12 00")
    pb.option "no_encode_default_values"

    pb.option "enum_as_value"
    eq(pb.defaults("kt.Defaults").d_enum, 2)
    eq(pb.decode("kt3.Item", "\24\2").color, 2)
    pb.option "enum_as_name"
    eq(pb.defaults("kt.Defaults").d_enum, "EPIC")

    -- scripts may put their own default table in place, and take it away again
    local mine = { d_int = 1 }
    pb.defaults("kt.Defaults", mine)
    assert(pb.defaults("kt.Defaults") == mine)
    pb.defaults("kt.Defaults", nil)
    eq(pb.defaults("kt.Defaults").d_int, 777)
    fails("invalid option 'bogus'", pb.option, "bogus")
  )lua");
}

// Readers must take both forms whatever the schema declares, so the wire type of each tag decides
// how a value is read: 8 is field 1 as a single varint, while 10 is the same field as a
// length-delimited run. An empty list writes no bytes at all, not a tag with length zero.
TEST_F(PbTest, PackedAndUnpackedRepeatedFieldsAcceptEitherForm) {
  // The packed field is zigzag-coded: -1 and 1 become 1 and 2, giving 12 (field 2, wire type 2),
  // length 02, then 01 02. Read back unpacked, "\16\1\16\2" gives -1 and 1 again. FA 01 is 250,
  // field 31 with one length for three values, whereas B8 02 is 312, field 39, whose tag is
  // repeated before each value. In the last case one element, a run of two and one more element
  // end up in a single list in wire order.
  Lua(R"lua(
    eq(hex(pb.encode("kt.Lists", { unpacked = { 1, 2 }, packed = { -1, 1 } })), "08 01 08 02 12 02 01 02")
    eq(pb.decode("kt.Lists", "\10\2\1\2"), { unpacked = { 1, 2 } })
    eq(pb.decode("kt.Lists", "\16\1\16\2"), { packed = { -1, 1 } })
    eq(hex(pb.encode("kt3.All", { r_int32 = { 1, 2, 3 } })), "FA 01 03 01 02 03")
    eq(hex(pb.encode("kt3.All", { r_unpacked = { 1, 2 } })), "B8 02 01 B8 02 02")
    local lists = { names = { "a", "b" }, points = { { x = 1 }, { y = 2 } }, rarities = { "RARE", 2 }, ratios = { 0.5, -1 } }
    eq(pb.decode("kt.Lists", pb.encode("kt.Lists", lists)),
       { names = { "a", "b" }, points = { { x = 1 }, { y = 2 } }, rarities = { "RARE", "EPIC" }, ratios = { 0.5, -1 } })
    eq(pb.encode("kt.Lists", { unpacked = {} }), "")
    -- values arriving across several chunks of one field are appended
    eq(pb.decode("kt.Lists", "\8\1\10\2\2\3\8\4"), { unpacked = { 1, 2, 3, 4 } })
  )lua");
}

// A map travels as a repeated entry message with the key in field 1 and the value in field 2, and
// either may be left out. Keys are checked against the declared key type and not converted, so a
// numeric key in a string-keyed map is an error.
TEST_F(PbTest, MapsOneofAndEnums) {
  // "\146\3" is 402, field 50 with wire type 2; its two-byte entry "\16\5" holds only a value, so
  // the key becomes "". "\154\3" is field 51, and "\8\3" holds only the key 3, so the value is a
  // default item. pb.field returns name, number, type, default and label, and for a oneof member
  // also the oneof's name and index; f_color belongs to none, so its result ends after the label.
  Lua(R"lua(
    local msg = {
      m_counts = { one = 1, two = 2 },
      m_items = { [7] = { id = 7, name = "seven" }, [-1] = { id = 1 } },
      m_colors = { [1] = "GREEN", [2] = "BLUE" },
    }
    has(pb.decode("kt3.All", pb.encode("kt3.All", msg)), msg)
    -- an entry missing its key or value stands for the zero of each
    eq(pb.decode("kt3.All", "\146\3\2\16\5").m_counts, { [""] = 5 })
    eq(pb.decode("kt3.All", "\154\3\2\8\3").m_items[3], { id = 0, name = "", color = "RED" })
    fails("string expected for field 'key', got number", pb.encode, "kt3.All", { m_counts = { [1] = 1 } })

    local one = pb.decode("kt3.All", pb.encode("kt3.All", { c_number = 5 }))
    eq(one.c_number, 5); eq(one.c_text, nil)
    eq({ pb.field("kt3.All", "c_text") }, { "c_text", 60, "string", nil, "optional", "choice", 0 })
    eq({ pb.field("kt3.All", "f_color") }, { "f_color", 19, ".kt3.Color", nil, "optional" })
    eq(select(5, pb.field("kt3.All", "r_int32")), "packed")
    eq(select(5, pb.field("kt3.All", "r_unpacked")), "repeated")

    eq(pb.enum("kt3.Color", "BLUE"), 2); eq(pb.enum("kt3.Color", 1), "GREEN"); eq(pb.enum("kt3.Color", 9), nil)
    eq(pb.enum("kt.common.Rarity", "LEGEND"), -3)
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { color = 2 })).color, "BLUE")
    eq(pb.decode("kt3.Item", "\24\9").color, 9)  -- a number the enum does not name stays a number
    fails("can not encode unknown enum 'PINK' at field 'color'", pb.encode, "kt3.Item", { color = "PINK" })
    fails("number/string expected at field 'color', got boolean", pb.encode, "kt3.Item", { color = true })
  )lua");
}

// A double holds integers exactly only up to 2^53, so larger values are passed as text that starts
// with '#'. The bytes are encoded once, before any option is set, and then decoded under each one:
// the options change how Lua sees a value, not what is on the wire.
TEST_F(PbTest, SixtyFourBitIntegersFollowTheOption) {
  // The default d_big is -(2^53 + 1), which no double can hold, so getting it back digit for digit
  // shows that it never went through a Lua number. The hexadecimal form is a sign and a magnitude,
  // so the lowest int64 prints as -0x8000000000000000. As plain numbers, the 64 set bits of the
  // largest uint64 read as -1.
  Lua(R"lua(
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_int64 = 2^53 - 1 })).f_int64, 2^53 - 1)
    local big = { f_int64 = "#-9223372036854775808", f_uint64 = "#18446744073709551615",
                  f_fixed64 = "#0xFFFFFFFFFFFFFFFF", f_sfixed64 = "#9223372036854775807",
                  f_sint64 = "#-9223372036854775807" }
    local bytes = pb.encode("kt.Scalars", big)
    pb.option "int64_as_string"
    eq(pb.decode("kt.Scalars", bytes), { f_int64 = "#-9223372036854775808", f_uint64 = "#18446744073709551615",
       f_fixed64 = "#18446744073709551615", f_sfixed64 = "#9223372036854775807", f_sint64 = "#-9223372036854775807" })
    eq(pb.decode("kt.Scalars", pb.encode("kt.Scalars", { f_int64 = 5 })).f_int64, 5)  -- exact as a number
    eq(pb.defaults("kt.Defaults").d_big, "#-9007199254740993")
    pb.option "int64_as_hexstring"
    eq(pb.decode("kt.Scalars", bytes).f_uint64, "#0xFFFFFFFFFFFFFFFF")
    eq(pb.decode("kt.Scalars", bytes).f_int64, "#-0x8000000000000000")
    pb.option "int64_as_number"
    -- as numbers the bits read as signed, as the library gives them
    eq(pb.decode("kt.Scalars", bytes).f_uint64, -1)
    fails("integer format error: '#12x'", pb.encode, "kt.Scalars", { f_int64 = "#12x" })
    fails("out of range", pb.encode, "kt.Scalars", { f_int64 = 2^70 })
  )lua");
}

// Type names are accepted with or without the leading dot and reported with it. Wrapping a call in
// braces keeps all its results, so the full triple of pb.type is compared; as a bare first
// argument of eq it is cut to its first result.
TEST_F(PbTest, TypesNestedImportedAndUnknownFields) {
  // The packed bytes hold one unknown field of each kind: 15 a varint, 16 eight bytes, 17
  // length-delimited, 18 a group (wire type 3 opens it, 4 closes it) with a field inside, and 19
  // four bytes. The known field 1 comes last, so id = 42 is reached only if each skip ends exactly
  // where the next tag begins.
  Lua(R"lua(
    eq({ pb.type("kt.Outer.Inner") }, { ".kt.Outer.Inner", "Inner", "message" })
    eq({ pb.type(".kt.Outer.Inner.Mode") }, { ".kt.Outer.Inner.Mode", "Mode", "enum" })
    eq({ pb.type("kt3.All.MCountsEntry") }, { ".kt3.All.MCountsEntry", "MCountsEntry", "map" })
    eq(pb.type("kt.Missing"), nil)
    local seen = {}
    for name, base, kind in pb.types() do seen[name] = kind end
    eq(seen[".kt.common.Point"], "message"); eq(seen[".kt3.Color"], "enum")
    local fields = {}
    for name, number in pb.fields("kt.common.Point") do fields[#fields + 1] = name .. "=" .. number end
    eq(fields, { "x=1", "y=2" })
    local values = {}
    for name, number in pb.fields("kt.common.Rarity") do values[name] = number end
    eq(values, { COMMON = 0, RARE = 1, EPIC = 2, LEGEND = -3 })
    eq(pb.typefmt("sint64"), "J"); eq(pb.typefmt("kt3.Item"), "message")

    local outer = { inner = { mode = "ON", tag = "t" }, inners = { { mode = "OFF" }, { tag = "u" } } }
    eq(pb.decode("kt.Outer", pb.encode("kt.Outer", outer)), outer)

    -- fields the schema does not name are skipped, whatever their wire type (a group too)
    local extra = pb.pack("v v v q v(v) v v v v v d v v", 15 * 8, 1, 16 * 8 + 1, 2, 17 * 8 + 2, 3,
                          18 * 8 + 3, 1 * 8, 5, 18 * 8 + 4, 19 * 8 + 5, 4, 8, 42)
    eq(pb.decode("kt3.Item", extra), { id = 42, name = "", color = "RED" })
    -- decoding into a given table keeps what it held, defaults fill only what is missing
    local into = { keep = true, name = "kept" }
    assert(pb.decode("kt3.Item", "\8\3", into) == into)
    eq(into, { keep = true, id = 3, name = "kept", color = "RED" })
  )lua");
}

// A known field with a damaged value or the wrong wire type raises an error, while an unreadable
// tag or unknown field does not. Offsets in the messages count from 1 and point just past the tag:
// "\16\1" is field 2 sent as a varint and fails at offset 2, while "\176\2\1" has a two-byte tag
// (304, field 38) and fails at offset 3.
TEST_F(PbTest, BadInputRaisesClearErrors) {
  // Each case runs fails inside pcall so that its number can be put before the error. In "\8\255"
  // the last byte promises another that never comes, and "\18\10" announces ten bytes with none
  // left. The lenient cases use has because proto3 defaults are filled in; where {} is expected,
  // the only demand is that decoding returns without raising. In "\8\2\117" the 117 is field 14 as
  // a fixed32 with no bytes behind it, and the id read before it must survive.
  Lua(R"lua(
    local cases = {
      { "type 'kt.Nope' does not exists", pb.encode, "kt.Nope", {} },
      { "type 'kt.Nope' does not exists", pb.decode, "kt.Nope", "" },
      { "type 'kt3.Color' does not exists", pb.decode, "kt3.Color", "" },
      { "string expected for field 'name', got boolean", pb.encode, "kt3.Item", { name = true } },
      { "number expected for field 'id', got table", pb.encode, "kt3.Item", { id = {} } },
      { "number expected for field 'id', got string", pb.encode, "kt3.Item", { id = "abc" } },
      { "table expected at field 'r_int32', got number", pb.encode, "kt3.All", { r_int32 = 1 } },
      { "table expected at field 'f_item', got number", pb.encode, "kt3.All", { f_item = 1 } },
      { "invalid varint value at offset 2", pb.decode, "kt3.Item", "\8\255" },
      { "type mismatch for field 'name' at offset 2, bytes expected for type string, got varint", pb.decode, "kt3.Item", "\16\1" },
      { "type mismatch for repeated field 'r_item' at offset 3, bytes expected for type message, got varint", pb.decode, "kt3.All", "\176\2\1" },
      { "unfinished bytes (len 10 at offset 3)", pb.decode, "kt3.Item", "\18\10" },
      { "invalid bytes length", pb.decode, "kt3.Item", "\18\255" },
      { "invalid fixed32 value at offset", pb.decode, "kt3.All", "\61\1\2" },
      { "string/buffer/slice expected, got boolean", pb.decode, "kt3.Item", true },
    }
    for i, c in ipairs(cases) do
      local ok, err = pcall(fails, c[1], unpack(c, 2))
      if not ok then error("case " .. i .. ": " .. err, 0) end
    end
    -- a tag that does not read ends the message, and an unknown field whose value does not
    -- read is passed over by its tag: what came before stays
    local lenient = {
      { "\0", {} }, { "\8\1\255", { id = 1 } }, { "\73\1\2", {} },
      { "\240\255\255\255\255", {} }, { "\8\2\117", { id = 2 } },
    }
    for i, c in ipairs(lenient) do
      local ok, err = pcall(has, pb.decode("kt3.Item", c[1]), c[2])
      if not ok then error("lenient case " .. i .. ": " .. err, 0) end
    end

    -- nesting deeper than the decoder follows, from the wire and from a table that holds itself
    local deep = ""
    for _ = 1, 150 do deep = pb.pack("vs", 3 * 8 + 2, deep) end
    fails("message nesting too deep", pb.decode, "kt.Tree", deep)
    local loop = { label = "x" }
    loop.only = loop
    fails("message nesting too deep", pb.encode, "kt.Tree", loop)
    -- the state is sound afterwards
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { id = 1 })).id, 1)
  )lua");
}

// A schema set is refused as a whole: pb.load returns false and a position instead of raising, and
// the types loaded earlier must still answer afterwards.
TEST_F(PbTest, SchemasThatDoNotParseLeaveTheStateAsItWas) {
  // "\10\5\34\3" announces a five-byte file in field 1 but only two bytes follow. The copy cut
  // seven bytes short starts with intact content, so it is refused only if the reader notices the
  // end. A file that cannot be opened gives nil, not false.
  Lua(R"lua(
    local good = assert(io.open(SCHEMA, "rb")):read("*a")
    local ok, pos = pb.load("\10\5\34\3")
    eq(ok, false); eq(type(pos), "number")
    eq((pb.load(good:sub(1, #good - 7))), false)
    eq((pb.load("\255\255")), false)
    eq(pb.type("kt3.Item"), ".kt3.Item")
    eq(select(1, pb.loadfile("/nonexistent/schema.pb")), nil)
    -- loading the same schema again replaces it in place
    eq(pb.load(good), true)
    eq(pb.decode("kt3.Item", "\8\3").id, 3)
  )lua");
}

// A decode hook may change the message table in place or return a value that takes its place. It
// must not clear the schema while a message is being decoded, since the running decode still uses
// those types, so that call has to raise.
TEST_F(PbTest, HooksClearAndStates) {
  // "\162\1" is field 20, f_item, holding "\8\1", an item with id 1. Once kt3.Item is cleared,
  // encoding leaves f_item out and decoding skips it, so only field 5 remains, "28 01".
  // pb.state(nil) puts an empty state in place and returns the old one. The old state has lost
  // kt3.Item and the freshly loaded one has it, so asking for that type after each swap tells
  // which of the two is active.
  Lua(R"lua(
    pb.hook("kt3.Item", function(t) t.seen = true end)
    eq(pb.decode("kt3.Item", "\8\1").seen, nil)  -- hooks are off by default
    pb.option "enable_hooks"
    eq(pb.decode("kt3.All", "\162\1\2\8\1").f_item.seen, true)
    pb.hook("kt3.Item", function(t) return "replaced" end)
    eq(pb.decode("kt3.All", "\162\1\2\8\1").f_item, "replaced")
    pb.hook("kt3.Item", function() pb.clear() end)
    fails("cannot change while a message is being", pb.decode, "kt3.Item", "")
    pb.hook("kt3.Item", nil)
    pb.option "disable_hooks"

    pb.encode_hook("kt3.Item", function(t) return { id = t.id * 2 } end)
    pb.option "enable_enchooks"
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { id = 4 })).id, 8)
    -- enum values pass through their type's encode hook too, given by number or by name
    pb.encode_hook("kt3.Item", nil)
    pb.encode_hook("kt3.Color", function(v) if v == 1 or v == "GREEN" then return "BLUE" end end)
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { color = 1 })).color, "BLUE")
    eq(pb.decode("kt3.All", pb.encode("kt3.All", { r_color = { "GREEN", "RED" } })).r_color, { "BLUE", "RED" })
    pb.option "disable_enchooks"
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { color = 1 })).color, "GREEN")

    pb.clear("kt3.Item")
    eq(pb.type("kt3.Item"), nil)
    -- a field whose type is gone is left out, the rest still works
    eq(hex(pb.encode("kt3.All", { f_item = { id = 1 }, f_int32 = 1 })), "28 01")
    eq(pb.decode("kt3.All", "\162\1\2\8\1\40\1").f_int32, 1)
    pb.clear("kt3.All", "f_int32")
    eq(pb.field("kt3.All", "f_int32"), nil)

    local old = pb.state(nil)
    eq(pb.type("kt3.All"), nil)
    assert(pb.loadfile(SCHEMA))
    eq(pb.type("kt3.Item"), ".kt3.Item")
    local fresh = pb.state(old)
    eq(pb.type("kt3.Item"), nil)
    pb.state(fresh)
    eq(pb.type("kt3.Item"), ".kt3.Item")
    pb.clear()
    eq(pb.type("kt3.All"), nil)
  )lua");
}

}  // namespace

namespace {

// What the pure-Lua schema compiler of the library does: works on descriptor.proto's own types.
TEST_F(PbTest, DescriptorSetsAreMessagesToo) {
  // The schema file is decoded with types it contains itself, encoded again from the Lua tables
  // and loaded into an empty state. Working from an empty state matters: in the old one kt3.Item
  // would answer even if the new set had lost it. The new bytes need not equal the file; they must
  // load and describe the same types. The old state is put back at the end.
  Lua(R"lua(
    local bytes = assert(io.open(SCHEMA, "rb")):read("*a")
    local set = pb.decode("google.protobuf.FileDescriptorSet", bytes)
    local tagged
    for _, file in ipairs(set.file) do
      for _, msg in ipairs(file.message_type or {}) do
        if msg.name == "Tagged" then tagged = msg end
      end
    end
    -- a custom option is an extension field of FieldOptions
    eq(tagged.field[1].options.label, "Hit points")
    eq(tagged.field[1].type, "TYPE_INT32")
    local again = pb.encode("google.protobuf.FileDescriptorSet", set)
    local old = pb.state(nil)
    eq(pb.load(again), true)
    eq(pb.decode("kt3.Item", pb.encode("kt3.Item", { id = 5 })).id, 5)
    eq(pb.type("kt.opt.Tagged"), ".kt.opt.Tagged")
    pb.state(old)
  )lua");
}

}  // namespace
