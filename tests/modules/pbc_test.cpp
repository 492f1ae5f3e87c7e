#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bind/lua_test_util.h"

namespace {

using testsupport::RunLua;

// "protobuf.c" through a driver that calls it as pbc's wrapper does, with schemas and sample
// messages that protoc compiled and encoded at build time.
class PbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testsupport::NewState();
    const char* root = std::getenv("KELMORA_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string fixtures = std::string(root) + "/tests/modules/fixtures/";
    Run("S = dofile('" + fixtures + "sproto_schema.lua') PB = dofile('" + fixtures +
        "pbc_driver.lua') c = PB.c");
    Run(std::string("DIR = '") + KELMORA_MODULE_SCHEMAS +
        "/' PB.register_file(DIR .. 'game.pb') "
        "PB.register_file(DIR .. 'game3.pb') "
        "function slurp(name) local f = assert(io.open(DIR .. name, 'rb')) local s = f:read('*a') f:close() "
        "return s end "
        "HERO, INVENTORY = slurp('hero.bin'), slurp('inventory.bin')");
  }
  std::string Run(const std::string& code) { return RunLua(*state_, code); }

  std::unique_ptr<bind::LuaState> state_;
};

// The sample of hero.txtpb as a Lua table.
constexpr const char* kHero = R"({
  id = 7, name = "Ayla", exp = -5000000000, gold = 4000000000, gems = 2^63 + 2048, mood = -2,
  debt = -2^53, f32 = 4294967295, f64 = "\136\119\102\85\68\51\34\17", sf32 = -7,
  sf64 = "\255\255\255\255\255\255\255\255", speed = 2.25, luck = -0.125, alive = false,
  blob = "\0\255", cls = "WARRIOR", rarity = "EPIC", pos = { x = 1, y = -2 },
  skills = { { id = 1, level = 9 }, { id = 2 } }, scores = { 3, -1, 300 }, deltas = { -1, 64 },
  tags = { "a", "" }, rarities = { "RARE", "COMMON" }, weights = { 0.5 }, flags = { true, false } })";

TEST_F(PbcTest, EncodesAndDecodesTheSameBytesAsProtoc) {
  std::string hero = kHero;
  // Our encoding of the sample is protoc's, byte for byte (fields in number order, packed as
  // declared), and protoc's bytes decode to the sample.
  EXPECT_EQ(Run("return S.hex(PB.encode('kelmora.test.Hero', " + hero + "))"), Run("return S.hex(HERO)"));
  EXPECT_EQ(Run("return S.show(PB.decode('kelmora.test.Hero', HERO))"), Run("return S.show(" + hero + ")"));
  // proto3: packed by default, unless told otherwise; a map is a list of entries; a oneof is a field.
  std::string inventory =
      "{ ids = { 1, 2, 150 }, loose = { 7, 8 }, counts = { { key = 'potion', value = 3 } }, "
      "code = -2, total = 12 }";
  EXPECT_EQ(Run("return S.hex(PB.encode('kelmora.test3.Inventory', " + inventory + "))"),
            Run("return S.hex(INVENTORY)"));
  EXPECT_EQ(Run("return S.show(PB.decode('kelmora.test3.Inventory', INVENTORY))"),
            Run("return S.show(" + inventory + ")"));
  // Packed and unpacked forms are both read, whatever the schema declares.
  EXPECT_EQ(Run("return S.show(PB.decode('kelmora.test3.Inventory', S.unhex('08 01 08 02 12 02 07 08')))"),
            "{ids={1=1,2=2},loose={1=7,2=8}}");
}

TEST_F(PbcTest, ReadMessagesGiveValuesAndDeclaredDefaults) {
  struct Case {
    const char* path;
    const char* from_sample;
    const char* by_default;
    bool bytes = false;
  } cases[] = {
      {"'name'", "Ayla", "nobody"},
      {"'mood'", "-2", "-3"},
      {"'speed'", "2.25", "1.5"},
      {"'alive'", "false", "true"},
      {"'cls'", "WARRIOR", "MAGE"},
      {"'rarity'", "EPIC", "COMMON"},
      {"'gems'", "9.2233720368548e+18", "0"},
      {"'f64'", "88 77 66 55 44 33 22 11", "00 00 00 00 00 00 00 00", true},
      {"'f32'", "4294967295", "0"},
      {"'blob'", "00 ff", "61 01 5c 7a", true},
      {"'pos', 'y'", "-2", "0"},  // an absent message reads as its defaults
  };
  for (const Case& c : cases) {
    std::string read = std::string("local v = PB.read('kelmora.test.Hero', %s, {") + c.path + "}) return " +
                       (c.bytes ? "S.hex(v)" : "tostring(v)");
    auto with = [&](const char* bytes) {
      std::string code = read;
      code.replace(code.find("%s"), 2, bytes);
      return Run(code);
    };
    EXPECT_EQ(with("HERO"), c.from_sample) << c.path;
    EXPECT_EQ(with("PB.encode('kelmora.test.Hero', { id = 1 })"), c.by_default) << c.path;
  }
  EXPECT_EQ(Run("local m = c._rmessage_new(PB.P, 'kelmora.test.Hero', HERO) "
                "local r = c._rmessage_size(m, 'skills') .. c._rmessage_size(m, 'scores') .. "
                "c._rmessage_integer(c._rmessage_message(m, 'skills', 1), 'level', 0) .. "
                "c._rmessage_integer(m, 'scores', 2) .. tostring((c._rmessage_message(m, 'skills', 2))) "
                "c._rmessage_delete(m) return r"),
            "231300nil");  // the second skill has no level: its declared default 1
}

TEST_F(PbcTest, TypeQueriesEnumsAndPatterns) {
  struct Case {
    const char* field;
    const char* result;
  } cases[] = {
      {"'id'", "1"},
      {"'exp'", "10"},
      {"'gold'", "11"},
      {"'gems'", "11"},
      {"'mood'", "1"},
      {"'debt'", "10"},
      {"'f32'", "8"},
      {"'f64'", "7"},
      {"'sf32'", "8"},
      {"'sf64'", "7"},
      {"'speed'", "2"},
      {"'alive'", "3"},
      {"'blob'", "9"},
      {"'name'", "5"},
      {"'cls'", "4 kelmora.test.Hero.Class"},
      {"'pos'", "6 kelmora.common.Vec2"},
      {"'skills'", "134 kelmora.test.Hero.Skill"},
      {"'scores'", "129"},
      {"'rarities'", "132 kelmora.common.Rarity"},
      {"'nope'", "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(std::string("local t, n = c._env_type(PB.P, 'kelmora.test.Hero', ") + c.field +
                  ") return n and t .. ' ' .. n or tostring(t)"),
              c.result)
        << c.field;
  EXPECT_EQ(
      Run("return tostring(c._env_type(PB.P, 'kelmora.test.Hero')) .. tostring(c._env_type(PB.P, 'x.Y'))"),
      "truefalse");
  // Files already registered are skipped, so registering a set again is harmless.
  EXPECT_EQ(
      Run("PB.register_file(DIR .. 'game.pb') return S.show(PB.decode('kelmora.test.HeroV1', HERO).skills)"),
      "{1={id=1,level=9},2={id=2}}");
  EXPECT_EQ(Run("return c._env_enum_id(PB.P, 'kelmora.common.Rarity', 'EPIC') .. "
                "tostring((c._env_enum_id(PB.P, 'kelmora.common.Rarity', 'MYTHIC')))"),
            "5nil");
  // A pattern reads and writes the named fields in order, upper case for repeated ones.
  Run("PAT = c._pattern_new(PB.P, 'kelmora.test.Hero', '@id %d name %s scores %a cls %d f64 %D pos %s')");
  EXPECT_EQ(Run("return S.show({ c._pattern_unpack(PAT, 'isIixm', c._pattern_size('isIixm'), HERO) })"),
            Run("return S.show({ 7, 'Ayla', { 3, -1, 300 }, 0, '\\136\\119\\102\\85\\68\\51\\34\\17', "
                "PB.encode('kelmora.common.Vec2', { x = 1, y = -2 }) })"));
  EXPECT_EQ(Run("local bin = c._pattern_pack(PAT, 'isIixm', 48, 9, 'Bo', { 1, 2 }, 3, nil, "
                "PB.encode('kelmora.common.Vec2', { x = 0.5 })) return S.show(PB.decode('kelmora.test.Hero', "
                "bin))"),
            "{cls=\"MAGE\",id=9,name=\"Bo\",pos={x=0.5},scores={1=1,2=2}}");
  EXPECT_EQ(Run("return tostring((c._pattern_new(PB.P, 'kelmora.test.Hero', '@id %d bogus %d'))) .. "
                "c._last_error(PB.P)"),
            "nilmessage kelmora.test.Hero has no field 'bogus'");
}

TEST_F(PbcTest, EveryEnvironmentKnowsTheDescriptorTypes) {
  // A fresh environment knows descriptor.proto's messages and enums before anything is registered.
  EXPECT_EQ(
      Run("local e = c._env_new() local t, n = c._env_type(e, 'google.protobuf.FileDescriptorSet', 'file') "
          "return tostring(c._env_type(e, 'google.protobuf.FieldDescriptorProto')) .. ' ' .. t .. ' ' .. n"),
      "true 134 google.protobuf.FileDescriptorProto");
  // So a registered set decodes as one: files, packages, messages, fields with their enums by name.
  EXPECT_EQ(
      Run("local set = PB.decode('google.protobuf.FileDescriptorSet', slurp('game.pb')) "
          "local out = {} for _, f in ipairs(set.file) do out[#out + 1] = f.name .. ':' .. f.package end "
          "local game = set.file[#set.file] local skill = game.message_type[1].nested_type[1] "
          "for _, fd in ipairs(skill.field) do "
          "  out[#out + 1] = fd.name .. ' ' .. fd.number .. ' ' .. fd.label .. ' ' .. fd.type end "
          "return table.concat(out, ', ')"),
      "common.proto:kelmora.common, game.proto:kelmora.test, id 1 LABEL_OPTIONAL TYPE_INT32, "
      "level 2 LABEL_OPTIONAL TYPE_INT32");
  // Declared defaults of the built-in types, enum defaults by name.
  EXPECT_EQ(Run("return PB.read('google.protobuf.FieldOptions', '', { 'ctype' }) .. ' ' .. "
                "PB.read('google.protobuf.FileOptions', '', { 'optimize_for' }) .. ' ' .. "
                "tostring(PB.read('google.protobuf.FileOptions', '', { 'cc_enable_arenas' }))"),
            "STRING SPEED true");
  // A set that brings descriptor.proto itself (custom options import it) registers beside them.
  EXPECT_EQ(
      Run(std::string("local e = c._env_new() local f = assert(io.open('") + KELMORA_TEST_PROTOS_DESCRIPTORS +
          "', 'rb')) c._env_register(e, f:read('*a')) f:close() "
          "return tostring(c._env_type(e, 'google.protobuf.MessageOptions'))"),
      "true");
}

TEST_F(PbcTest, DecodeFillsTheTableItIsGiven) {
  // Lists already there are added to; a value that is no list is replaced.
  EXPECT_EQ(Run("local t = { scores = { 9 }, tags = 5, keep = true } "
                "assert(c._decode(PB.P, print, t, 'kelmora.test.Hero', PB.encode('kelmora.test.Hero', "
                "{ id = 1, scores = { 1 }, tags = { 'x' } }))) return S.show(t)"),
            "{id=1,keep=true,scores={1=9,2=1},tags={1=\"x\"}}");
}

TEST_F(PbcTest, UnknownFieldsAreSkippedAndPointersRoundTrip) {
  EXPECT_EQ(Run("return S.show(PB.decode('kelmora.test.HeroV1', HERO))"),
            "{id=7,name=\"Ayla\",skills={1={id=1,level=9},2={id=2}}}");
  // encode(msg, t, func) hands func a pointer and a length, which decode takes back.
  EXPECT_EQ(Run("local w = c._wmessage_new(PB.P, 'kelmora.test.Node') c._wmessage_integer(w, 'value', 5) "
                "local p, n = c._wmessage_buffer(w) local t = PB.decode('kelmora.test.Node', p, n) "
                "c._wmessage_delete(w) return S.show(t) .. ' ' .. tostring(pcall(c._decode, PB.P, print, {}, "
                "'kelmora.test.Node', p, n))"),
            "{value=5} false");
}

TEST_F(PbcTest, BadInputIsAnErrorNeverACrash) {
  // Cuts inside a field fail with a reason; cuts at a field boundary are shorter valid messages.
  EXPECT_EQ(Run(R"(
    local failed, reasons = 0, 0
    for n = 0, #HERO - 1 do
      local ok, e = PB.decode('kelmora.test.Hero', HERO:sub(1, n))
      if not ok then failed = failed + 1 if e:find('^decode kelmora.test.Hero: ') then reasons = reasons + 1 end end
    end
    return tostring(failed > #HERO / 2 and failed == reasons)
  )"),
            "true");
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"PB.decode('kelmora.test.Hero', S.unhex('0a ff 01 41'))", "length-delimited field runs past the end"},
      {"PB.decode('kelmora.test.Hero', S.unhex('08 ff ff ff ff ff ff ff ff ff ff 01'))",
       "varint longer than 10 bytes"},
      {"PB.decode('kelmora.test.Hero', S.unhex('0f'))", "invalid wire type"},
      {"PB.decode('kelmora.test.Hero', S.unhex('00 01'))", "invalid field number"},
      {"PB.decode('kelmora.test.Hero', S.unhex('1b 08 01'))", "unterminated group"},
      {"PB.decode('no.Such', '')", "unknown message type 'no.Such'"},
  };
  for (const Case& c : cases) {
    std::string r = Run(std::string("return select(2, ") + c.call + ")");
    EXPECT_NE(r.find(c.error), std::string::npos) << c.call << ": " << r;
  }
  struct Raised {
    const char* call;
    const char* error;
  } raised[] = {
      {"PB.encode('kelmora.test.Hero', { id = {} })", "field 'id' needs a number, got table"},
      {"PB.encode('kelmora.test.Hero', { name = {} })", "field 'name' needs a string, got table"},
      {"PB.encode('kelmora.test.Hero', { cls = 'PRIEST' })",
       "'PRIEST' is not a value of kelmora.test.Hero.Class"},
      {"PB.encode('kelmora.test.Hero', { gold = -1 })", "field 'gold' is unsigned"},
      {"PB.encode('kelmora.test.Hero', { f64 = 'short' })", "needs an 8-byte string"},
      {"PB.encode('kelmora.test.Hero', { exp = 2^63 * 1.5 })", "out of range for field 'exp'"},
      {"c._wmessage_integer(c._wmessage_new(PB.P, 'kelmora.test.Hero'), 'nope', 1)", "has no field 'nope'"},
      {"c._rmessage_integer(nil, 'id', 0)", "Need a read message"},
      {"c._env_register(PB.P, 'garbage!')", "register fail"},
      {"c._env_type({}, 'kelmora.test.Hero')", "bad argument #1"},
  };
  for (const Raised& c : raised) {
    std::string r = Run(std::string("return select(2, pcall(function() return ") + c.call + " end))");
    EXPECT_NE(r.find(c.error), std::string::npos) << c.call << ": " << r;
  }
  EXPECT_EQ(Run("return tostring((c._wmessage_new(PB.P, 'no.Such'))) .. ' ' .. c._last_error(PB.P)"),
            "nil unknown message type 'no.Such'");
  // Reading a real as an integer clamps to the 64-bit range.
  EXPECT_EQ(
      Run("local m = c._rmessage_new(PB.P, 'kelmora.test.Hero', PB.encode('kelmora.test.Hero', { id = 1, "
          "speed = 1e30 })) local v = c._rmessage_int64(m, 'speed', 0) c._rmessage_delete(m) return "
          "S.hex(v)"),
      "ff ff ff ff ff ff ff 7f");
  // A schema that does not parse leaves the registered types as they were.
  EXPECT_EQ(Run("pcall(c._env_register, PB.P, HERO) return tostring(c._env_type(PB.P, 'kelmora.test.Hero'))"),
            "true");
  // Nesting is bounded when writing, reading and decoding.
  Run("local function varint(n) if n < 128 then return string.char(n) end "
      "return string.char(n % 128 + 128) .. varint(math.floor(n / 128)) end "
      "DEEP = '' for i = 1, 100 do DEEP = S.unhex('12') .. varint(#DEEP) .. DEEP end");
  EXPECT_NE(Run("local t = {} local x = t for i = 1, 100 do x.next = {} x = x.next end "
                "return select(2, pcall(PB.encode, 'kelmora.test.Node', t))")
                .find("nests deeper than 64 levels"),
            std::string::npos);
  EXPECT_EQ(Run("return tostring((c._rmessage_new(PB.P, 'kelmora.test.Node', DEEP))) .. ' ' .. "
                "c._last_error(PB.P)"),
            "nil decode kelmora.test.Node: the message nests deeper than 64 levels");
  EXPECT_NE(Run("return tostring(select(2, pcall(PB.decode, 'kelmora.test.Node', DEEP)))").find("64 levels"),
            std::string::npos);
  // Handles die with their message; a collector frees what it was given.
  EXPECT_EQ(Run("local m = c._rmessage_new(PB.P, 'kelmora.test.Hero', HERO) local s = c._rmessage_message(m, "
                "'pos', 0) "
                "c._rmessage_delete(m) return tostring(pcall(c._rmessage_integer, s, 'x', 0)) .. "
                "tostring(pcall(c._rmessage_delete, m))"),
            "falsefalse");
  EXPECT_EQ(
      Run("local gc = c._gc(PB.P) M = c._rmessage_new(PB.P, 'kelmora.test.Hero', HERO) c._add_rmessage(gc, "
          "M) "
          "gc = nil collectgarbage() collectgarbage() return tostring(pcall(c._rmessage_size, M, 'skills'))"),
      "false");
  // A collector frees only the handles it was given, not later ones at the same address.
  EXPECT_EQ(Run("local gc = c._gc(PB.P) local m = c._rmessage_new(PB.P, 'kelmora.test.Hero', HERO) "
                "c._add_rmessage(gc, m) c._rmessage_delete(m) M2 = c._rmessage_new(PB.P, "
                "'kelmora.test.Hero', HERO) "
                "gc = nil collectgarbage() collectgarbage() return c._rmessage_size(M2, 'skills')"),
            "2");
  EXPECT_EQ(Run("local e = c._env_new() c._env_delete(e) return select(2, pcall(c._last_error, e))")
                    .find("deleted") != std::string::npos,
            true);
}

TEST_F(PbcTest, ADecodeCallbackCannotDeleteTheEnvItDecodesWith) {
  // The callback's delete is refused with an error; the env stays whole and deletes afterwards.
  EXPECT_EQ(Run(R"(
    local e = c._env_new()
    c._env_register(e, slurp('game.pb'))
    local called = 0
    local function sub() called = called + 1 c._env_delete(e) return {} end
    local ok, err = pcall(c._decode, e, sub, {}, 'kelmora.test.Hero', HERO)
    local alive = c._env_type(e, 'kelmora.test.Hero')
    c._env_delete(e)
    return table.concat({ tostring(ok), called, (err:gsub("^[^:]*:%d+: ", "")), tostring(alive), tostring(pcall(c._env_type, e, 'x')) }, ' | ')
  )"),
            "false | 1 | the protobuf env cannot be deleted while it decodes | true | false");
}

}  // namespace
