// pb against libprotobuf's generated classes of the same schemas: each side reads what the
// other wrote, byte for byte where the encoding is canonical (no maps, fields in order).
#include <google/protobuf/util/message_differencer.h>

#include <cstdint>
#include <limits>
#include <string>

#include "modules/pb_fixture.h"
#include "types2.pb.h"
#include "types3.pb.h"

namespace {

using testsupport::PbTest;

// Adds a way to pass raw bytes between C++ and the fixture's Lua state through global variables,
// so that one side can write a message and the other read it within the same test.
class PbInteropTest : public PbTest {
 protected:
  // The length is passed explicitly because serialized messages contain zero bytes, which would
  // end a C string early.
  void SetGlobal(const char* name, const std::string& bytes) {
    lua_pushlstring(state().L(), bytes.data(), bytes.size());
    lua_setglobal(state().L(), name);
  }
  // The bytes are copied before the pop, since Lua guarantees the pointer only while the value is
  // on the stack. If the global is neither a string nor a number, lua_tolstring gives null and the
  // marker text is returned, so a Lua chunk that failed earlier shows up as a failed parse or
  // comparison rather than a crash.
  std::string GetGlobal(const char* name) {
    lua_getglobal(state().L(), name);
    size_t len = 0;
    const char* s = lua_tolstring(state().L(), -1, &len);
    std::string out = s ? std::string(s, len) : std::string("<not a string>");
    lua_pop(state().L(), 1);
    return out;
  }
};

// Fills the fields with limits and awkward values. The maps are left empty because the order of
// their entries is not fixed, which would spoil the byte-for-byte comparison.
kt3::All FullProto3Message() {
  kt3::All m;
  m.set_f_double(-2.75);
  // 0.1f is not the double 0.1, so the Lua side compares it within 1e-7. Widening a float to a
  // double loses nothing, so encoding it again still gives the same four bytes.
  m.set_f_float(0.1f);
  m.set_f_int64(std::numeric_limits<int64_t>::min());
  m.set_f_uint64(std::numeric_limits<uint64_t>::max());
  m.set_f_int32(-7);
  // 2^63 is one more than the largest int64, so it comes out right as text only if the field is
  // read as unsigned.
  m.set_f_fixed64(uint64_t(1) << 63);
  m.set_f_fixed32(4000000000u);
  m.set_f_bool(true);
  m.set_f_string("\xe4\xbd\xa0\xe5\xa5\xbd");
  // The explicit length 3 is needed: built from the literal alone, the string would stop at its
  // leading zero byte and be empty.
  m.set_f_bytes(std::string("\0\xff\x01", 3));
  m.set_f_uint32(4294967295u);
  m.set_f_sfixed32(-100);
  m.set_f_sfixed64(-(int64_t(1) << 60));
  // Zigzag turns the lowest int32 into 4294967295, the largest value 32 bits can hold.
  m.set_f_sint32(std::numeric_limits<int32_t>::min());
  m.set_f_sint64(std::numeric_limits<int64_t>::max());
  m.set_f_color(kt3::BLUE);
  m.mutable_f_item()->set_id(12);
  m.mutable_f_item()->set_name("sword");
  m.mutable_f_point()->set_x(-1);
  // The three values take 1, 10 and 2 bytes as varints, so the packed run is 13 bytes long for 3
  // elements.
  for (int v : {1, -1, 300}) m.add_r_int32(v);
  for (int v : {-2, 2}) m.add_r_sint32(v);
  m.add_r_fixed64(5);
  m.add_r_float(1.5f);
  m.add_r_bool(true);
  m.add_r_bool(false);
  m.add_r_color(kt3::GREEN);
  m.add_r_color(kt3::RED);
  m.add_r_string("a");
  m.add_r_string("");
  m.add_r_item()->set_id(1);
  // An element with nothing set is written as a tag and length zero; it must still count, or the
  // list would come back one shorter.
  m.add_r_item();
  m.add_r_unpacked(-9);
  m.add_r_unpacked(9);
  m.set_c_text("chosen");
  // A field with explicit presence is written even when zero, so this adds bytes that a plain
  // proto3 field would not.
  m.set_maybe(0);
  return m;
}

// Decoding fills t with proto3 defaults, for example in the second r_item, and encoding has to
// leave them out again for the bytes to match.
TEST_F(PbInteropTest, LibprotobufBytesDecodeAndEncodeBackIdentically) {
  const kt3::All m = FullProto3Message();
  SetGlobal("WIRE", m.SerializeAsString());
  // int64_as_string is needed for the exact match: values such as the largest int64 do not fit a
  // Lua number. Both sides go through hex so that a mismatch prints readable bytes.
  Lua(R"lua(
    pb.option "int64_as_string"
    local t = pb.decode("kt3.All", WIRE)
    has(t, { f_double = -2.75, f_int64 = "#-9223372036854775808", f_uint64 = "#18446744073709551615",
             f_int32 = -7, f_fixed64 = "#9223372036854775808", f_fixed32 = 4000000000, f_bool = true,
             f_string = "\228\189\160\229\165\189", f_bytes = "\0\255\1", f_uint32 = 4294967295,
             f_sfixed32 = -100, f_sfixed64 = "#-1152921504606846976", f_sint32 = -2147483648,
             f_sint64 = "#9223372036854775807", f_color = "BLUE", f_item = { id = 12, name = "sword" },
             f_point = { x = -1 }, r_int32 = { 1, -1, 300 }, r_sint32 = { -2, 2 }, r_fixed64 = { 5 },
             r_float = { 1.5 }, r_bool = { true, false }, r_color = { "GREEN", "RED" }, r_string = { "a", "" },
             r_item = { { id = 1 }, { id = 0 } }, r_unpacked = { -9, 9 }, c_text = "chosen", maybe = 0 })
    eq(math.abs(t.f_float - 0.1) < 1e-7, true)
    eq(hex(pb.encode("kt3.All", t)), hex(WIRE))
    pb.option "int64_as_number"
  )lua");
}

TEST_F(PbInteropTest, OurBytesParseInLibprotobuf) {
  Lua(R"lua(
    SCALARS = pb.encode("kt.Scalars", {
      f_double = 1e300, f_float = -0.5, f_int64 = "#-9223372036854775807", f_uint64 = "#18446744073709551614",
      f_int32 = 2147483647, f_fixed64 = 77, f_fixed32 = 1, f_bool = false, f_string = "", f_bytes = "\0",
      f_uint32 = 0, f_sfixed32 = -2147483648, f_sfixed64 = -1, f_sint32 = -1, f_sint64 = "#-9223372036854775808",
      f_enum = "LEGEND", f_point = { x = 5, y = 6 } })
    LISTS = pb.encode("kt.Lists", { unpacked = { 3, -3 }, packed = { "#-9223372036854775808", 0, 1 },
                                    names = { "x" }, points = { {}, { y = 1 } }, rarities = { "EPIC", -3 },
                                    ratios = { 0.25, -0 } })
    MAPS = pb.encode("kt3.All", { m_counts = { a = 1, b = -2 }, m_items = { ["#-5"] = { id = 5 }, [6] = {} },
                                  m_colors = { [1] = "BLUE", [0] = "RED" }, c_item = { name = "n" } })
  )lua");
  // The has_ checks matter because proto2 separates a field set to zero, false or "" from one
  // never set, while the plain getters return the same value for both.
  kt::Scalars s;
  ASSERT_TRUE(s.ParseFromString(GetGlobal("SCALARS")));
  EXPECT_EQ(s.f_double(), 1e300);
  EXPECT_EQ(s.f_float(), -0.5f);
  EXPECT_EQ(s.f_int64(), -9223372036854775807);
  EXPECT_EQ(s.f_uint64(), 18446744073709551614u);
  EXPECT_EQ(s.f_int32(), 2147483647);
  EXPECT_EQ(s.f_fixed64(), 77u);
  EXPECT_TRUE(s.has_f_bool() && !s.f_bool());
  EXPECT_TRUE(s.has_f_string() && s.f_string().empty());
  EXPECT_EQ(s.f_bytes(), std::string(1, '\0'));
  EXPECT_TRUE(s.has_f_uint32());
  EXPECT_EQ(s.f_sfixed32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s.f_sfixed64(), -1);
  EXPECT_EQ(s.f_sint32(), -1);
  EXPECT_EQ(s.f_sint64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.f_enum(), kt::common::LEGEND);
  EXPECT_EQ(s.f_point().x(), 5);
  EXPECT_EQ(s.f_point().y(), 6);
  // Lua tables have no field order, so equal bytes also show that the encoder writes the fields in
  // the order libprotobuf does.
  EXPECT_EQ(s.SerializeAsString(), GetGlobal("SCALARS"));

  kt::Lists l;
  ASSERT_TRUE(l.ParseFromString(GetGlobal("LISTS")));
  ASSERT_EQ(l.unpacked_size(), 2);
  EXPECT_EQ(l.unpacked(1), -3);
  ASSERT_EQ(l.packed_size(), 3);
  // The lowest int64 was given as text and zigzags to 64 set bits, the longest varint there is.
  EXPECT_EQ(l.packed(0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(l.points_size(), 2);
  EXPECT_EQ(l.rarities(1), kt::common::LEGEND);
  EXPECT_EQ(l.ratios(0), 0.25);
  EXPECT_EQ(l.SerializeAsString(), GetGlobal("LISTS"));

  // Maps are compared by content rather than by bytes, since either side may write the entries in
  // its own order.
  kt3::All m;
  ASSERT_TRUE(m.ParseFromString(GetGlobal("MAPS")));
  EXPECT_EQ(m.m_counts().at("a"), 1);
  EXPECT_EQ(m.m_counts().at("b"), -2);
  EXPECT_EQ(m.m_items().at(-5).id(), 5);
  // The value for key 6 is an empty message; the entry must exist all the same, which count shows
  // without creating it.
  EXPECT_EQ(m.m_items().count(6), 1u);
  EXPECT_EQ(m.m_colors().at(1), kt3::BLUE);
  EXPECT_EQ(m.m_colors().at(0), kt3::RED);
  EXPECT_EQ(m.c_item().name(), "n");
  // and back: libprotobuf's map bytes decode to the same tables
  SetGlobal("BACK", m.SerializeAsString());
  Lua(R"lua(
    local t = pb.decode("kt3.All", BACK)
    eq(t.m_counts, { a = 1, b = -2 }); eq(t.m_colors, { [1] = "BLUE", [0] = "RED" })
    eq(t.m_items[-5].id, 5); eq(t.m_items[6].id, 0); eq(t.c_item.name, "n")
  )lua");
}

TEST_F(PbInteropTest, FieldsOneSideDoesNotKnowAreSkipped) {
  // An older schema knows two fields of what kt3.All carries: the rest is skipped, not an error.
  const kt3::All m = FullProto3Message();
  SetGlobal("WIRE", m.SerializeAsString());
  // eq allows no further keys, so t must hold exactly the two fields the older schema names, with
  // defaults filled in only for the items and their members.
  Lua(R"lua(
    local t = pb.decode("kt3.AllSubset", WIRE)
    eq(t, { f_string = "\228\189\160\229\165\189", r_item = { { id = 1, name = "", color = "RED" },
                                                          { id = 0, name = "", color = "RED" } } })
    -- and what we write from the older schema, the newer one reads
    SUBSET = pb.encode("kt3.AllSubset", t)
  )lua");
  kt3::All newer;
  ASSERT_TRUE(newer.ParseFromString(GetGlobal("SUBSET")));
  EXPECT_EQ(newer.f_string(), m.f_string());
  // The second item holds nothing but zero values, so it is written empty and must still count as
  // an element.
  EXPECT_EQ(newer.r_item_size(), 2);
}

}  // namespace
