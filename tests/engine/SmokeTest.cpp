/*
 * Checks at run time that 0.1f * 3.0f rounds to 0.3f.
 */
#include <gtest/gtest.h>
TEST(Smoke, Runs) { volatile float a = 0.1f; EXPECT_EQ(a * 3.0f, 0.3f); }
