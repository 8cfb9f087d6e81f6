/*
 * Checks that the six status codes run from 0 down to -5, each with its own text, and pins the
 * texts for other negative and positive values.
 */
#include "Status.h"

#include <gtest/gtest.h>

namespace {

namespace S = VQStatus;

TEST(StatusText, EveryCodeHasItsFixedValueAndItsOwnText) {
  const int32_t codes[] = {
      S::kOk,         S::kBuildFailed, S::kBlockRejected, S::kNotInitialised, S::kStageTooShort,
      S::kBadArgument};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(codes[i], -i);
    for (int j = 0; j < i; ++j) EXPECT_STRNE(S::toString(codes[i]), S::toString(codes[j]));
  }
  EXPECT_STREQ(S::toString(-17), "unknown status");
  EXPECT_STREQ(S::toString(5), "a count, not a status");
}

}  // namespace
