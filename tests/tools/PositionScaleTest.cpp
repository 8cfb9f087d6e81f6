#include "PositionScale.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The nearest output sample, halves up, exact for 64-bit positions.
TEST(PositionScale, Table) {
  struct Case {
    uint64_t position;
    int64_t in, out;
    uint64_t expected;
  } cases[] = {
      {0, 44100, 48000, 0},
      {1, 44100, 48000, 1},          // 1.088
      {441, 44100, 48000, 480},      // exact
      {3, 2, 1, 2},                  // 1.5 rounds up
      {1, 2, 1, 1},                  // 0.5 rounds up
      {5, 4, 1, 1},                  // 1.25
      {7, 4, 1, 2},                  // 1.75
      {44100, 44100, 44100, 44100},  // equal rates: as it is
      {UINT64_MAX, 44100, 44100, UINT64_MAX},
      // A TimeReference of nearly a day at 192 kHz, to 44.1 kHz and back.
      {16588800000ull - 1, 192000, 44100, 3810240000ull},  // .77
      {3810239999ull, 44100, 192000, 16588799996ull},      // .65
      {UINT64_MAX / 2, 8000, 16000, UINT64_MAX - 1},
      {UINT64_MAX, 1, 1024, UINT64_MAX},  // saturates
  };
  for (const Case& c : cases)
    EXPECT_EQ(CPositionScale(c.in, c.out)(c.position), c.expected)
        << c.position << " " << c.in << " -> " << c.out;
  EXPECT_EQ(CPositionScale(1, 1024).Scale32(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(CPositionScale(48000, 44100).Scale32(48000), 44100u);
}

// A position inside the input stays inside the output, whose length is
// ceil(frames * out / in).
TEST(PositionScale, StaysInsideTheOutput) {
  for (int64_t in : {8000, 11025, 44100, 48000, 96000})
    for (int64_t out : {8000, 22050, 44100, 48000, 192000})
      for (uint64_t frames : {1ull, 2ull, 3ull, 999ull, 44101ull, 1234567ull}) {
        const uint64_t length = (frames * out + in - 1) / in;
        EXPECT_LE(CPositionScale(in, out)(frames), length) << in << " " << out << " " << frames;
      }
}

}  // namespace
