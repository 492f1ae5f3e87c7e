#pragma once
// A Lua state with the test schemas loaded into `pb` (their file is the global SCHEMA), and Lua helpers for
// the checks: eq(a, b) compares deeply, has(sub, t) checks that t holds every entry of sub, and fails(text,
// f, ...) expects f(...) to raise an error containing text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bind/errors.h"
#include "bind/lua_test_util.h"

namespace testsupport {

inline constexpr const char* kPbPrelude = R"lua(
pb = require "pb"
function eq(a, b, path)
  path = path or "value"
  if type(a) ~= type(b) then
    error(path .. ": expected " .. tostring(b) .. " (" .. type(b) .. "), got " .. tostring(a) .. " (" .. type(a) .. ")", 0)
  end
  if type(a) ~= "table" then
    if a ~= b and not (a ~= a and b ~= b) then
      error(path .. ": expected " .. tostring(b) .. ", got " .. tostring(a), 0)
    end
    return
  end
  for k, v in pairs(b) do eq(a[k], v, path .. "." .. tostring(k)) end
  for k in pairs(a) do
    if b[k] == nil then error(path .. "." .. tostring(k) .. ": unexpected " .. tostring(a[k]), 0) end
  end
end
function has(t, sub, path)
  path = path or "value"
  for k, v in pairs(sub) do
    if type(v) == "table" then has(t[k] or error(path .. "." .. tostring(k) .. " missing", 0), v, path .. "." .. tostring(k))
    else eq(t[k], v, path .. "." .. tostring(k)) end
  end
end
function fails(text, f, ...)
  local ok, err = pcall(f, ...)
  if ok then error("expected an error containing '" .. text .. "'", 0) end
  if not tostring(err):find(text, 1, true) then error("error '" .. tostring(err) .. "' lacks '" .. text .. "'", 0) end
end
function hex(s) return pb.tohex(s) end
)lua";

class PbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = NewState();
    Lua(kPbPrelude);
    Lua(std::string("SCHEMA = '") + KELMORA_TEST_PROTOS_DESCRIPTORS + "'; assert(pb.loadfile(SCHEMA))");
  }

  // Runs a chunk; a Lua error fails the test with its message.
  std::string Lua(const std::string& code) {
    try {
      return RunLua(*state_, code);
    } catch (const bind::ScriptError& e) {
      ADD_FAILURE() << e.what();
      return "<error>";
    }
  }

  bind::LuaState& state() { return *state_; }

  std::unique_ptr<bind::LuaState> state_;
};

}  // namespace testsupport
