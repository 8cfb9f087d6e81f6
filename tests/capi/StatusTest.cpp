// Status names and messages, the version, the length rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "dozororaviv.h"

namespace {

TEST(Status, EveryCodeHasItsOwnNameAndMessage) {
  std::set<std::string> names, messages;
  for (int32_t code = DZR_OK; code >= DZR_E_INTERNAL; --code) {
    const std::string name = dzr_status_name(code);
    EXPECT_EQ(name.rfind("DZR_", 0), 0u) << code;
    EXPECT_NE(name, "DZR_E_UNKNOWN") << code;
    names.insert(name);
    messages.insert(dzr_status_message(code));
  }
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(messages.size(), 11u);
  EXPECT_STREQ(dzr_status_name(DZR_E_CAPACITY), "DZR_E_CAPACITY");
  EXPECT_STREQ(dzr_status_name(1), "DZR_E_UNKNOWN");
  EXPECT_STREQ(dzr_status_name(-11), "DZR_E_UNKNOWN");
  EXPECT_STREQ(dzr_status_message(INT32_MIN), "unknown status code");
}

TEST(Status, VersionMatchesTheHeader) {
  const std::string expected = std::to_string(DZR_VERSION_MAJOR) + "." +
                               std::to_string(DZR_VERSION_MINOR) + "." +
                               std::to_string(DZR_VERSION_PATCH);
  EXPECT_EQ(dzr_version(), expected);
}

TEST(Status, OutputLengthIsTheCeilingWithoutOverflow) {
  struct Case {
    int64_t frames;
    int32_t in, out;
    int64_t length;
  };
  const Case cases[] = {{0, 48000, 44100, 0},
                        {-3, 48000, 44100, 0},
                        {1, 48000, 44100, 1},
                        {48000, 48000, 44100, 44100},
                        {48001, 48000, 44100, 44101},
                        {441000, 44100, 16000, 160000},
                        {7, 3, 1, 3},
                        {10, 0, 1, 0},
                        {int64_t{1} << 60, 1, 1, int64_t{1} << 60},
                        {INT64_MAX, 1, 2, DZR_E_ARGUMENT},
                        {INT64_MAX, 2, 1, INT64_MAX / 2 + 1}};
  for (const Case& c : cases)
    EXPECT_EQ(dzr_output_length(c.frames, c.in, c.out), c.length) << c.frames;
}

}  // namespace
