/*
 * Checks that a CallSlot turns a body and a context pointer into a plain lua_CFunction, and that a
 * destroyed slot's function goes to the next one made.
 */
#include "bind/call_slots.h"

#include <gtest/gtest.h>

#include <memory>

#include "bind/lua.h"

namespace {

// Ignores the Lua state, so the test can pass null for it.
int ReturnContext(lua_State*, const void* context) { return *static_cast<const int*>(context); }

TEST(CallSlotTest, EachSlotCallsItsBodyWithItsContextAndIsReusedOnceFreed) {
  const int one = 1, two = 2;
  auto a = std::make_unique<bind::CallSlot>(ReturnContext, &one);
  bind::CallSlot b(ReturnContext, &two);
  ASSERT_NE(a->function(), nullptr);
  ASSERT_NE(b.function(), nullptr);
  EXPECT_NE(a->function(), b.function());
  EXPECT_EQ(a->function()(nullptr), 1);
  EXPECT_EQ(b.function()(nullptr), 2);

  lua_CFunction freed = a->function();
  a.reset();
  bind::CallSlot c(ReturnContext, &two);
  EXPECT_EQ(c.function(), freed);
  EXPECT_EQ(c.function()(nullptr), 2);
  EXPECT_EQ(b.function()(nullptr), 2);
}

}  // namespace
