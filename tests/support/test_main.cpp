/*
 * Registers the host's types once, before any test runs.
 */
#include <gtest/gtest.h>

#include "host/types.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Kelmora::RegisterAllTypes();
  return RUN_ALL_TESTS();
}
