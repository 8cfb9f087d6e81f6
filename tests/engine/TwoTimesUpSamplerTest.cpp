// CTwoTimesUpSampler: the up-sampler object's rules on the bare stage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CoreStreams.h"
#include "Status.h"
#include "TwoTimesUpSampler.h"

namespace {

using namespace core_streams;

// The up-sampler object's digest of its stream (tests/objects).
constexpr uint64_t kUpSamplerDigest = 0x91da0f7da1e9e1bcull;

TEST(TwoTimesUpSampler, StreamGivesTheObjectDigest) {
  const std::vector<float> signal = SmoothNoise(kUpSamplerSignal, 4);
  CTwoTimesUpSampler u;
  ASSERT_EQ(u.Initialize(), 0);
  std::vector<float> out(3000);
  Digest d;
  size_t at = 0;
  for (int n : UpSamplerBlocks()) {
    int32_t count = -1;
    ASSERT_EQ(u.DoBlock(n, signal.data() + at, &count, out.data()), 0);
    d.AddBlock(out.data(), count);
    at += n;
  }
  EXPECT_EQ(d.Value(), kUpSamplerDigest) << std::hex << d.Value();
}

TEST(TwoTimesUpSampler, CountsAndRefusals) {
  CTwoTimesUpSampler u;
  std::vector<float> x(200, 0.25f), out(400);
  int32_t count = -1;
  EXPECT_EQ(u.GetNofTaps(), VQStatus::kNotInitialised);
  EXPECT_EQ(u.GetMaximumNofOutputSamples(100), VQStatus::kNotInitialised);
  // The room a block needs is counted configured or not.
  struct Room {
    int32_t n, room;
  };
  for (const Room& r :
       {Room{0, 0}, Room{100, 200}, Room{INT32_MAX / 2, INT32_MAX - 1},
        Room{INT32_MAX / 2 + 1, VQStatus::kBadArgument}, Room{INT32_MAX, VQStatus::kBadArgument},
        Room{-1, VQStatus::kBadArgument}, Room{INT32_MIN, VQStatus::kBadArgument}}) {
    EXPECT_EQ(CTwoTimesUpSampler::GetOutputRoom(r.n), r.room) << r.n;
  }
  EXPECT_EQ(u.DoBlock(100, x.data(), &count, out.data()), VQStatus::kNotInitialised);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(u.Initialize(), 0);
  EXPECT_EQ(u.GetNofTaps(), 49);
  EXPECT_EQ(u.GetDelay(), 12);
  EXPECT_EQ(u.GetMaximumNofOutputSamples(100), 200);
  EXPECT_EQ(u.GetMaximumNofOutputSamples(-1), VQStatus::kBadArgument);
  EXPECT_EQ(u.GetMaximumNofOutputSamples(INT32_MAX / 2 + 1), VQStatus::kBadArgument);
  EXPECT_EQ(u.DoBlock(49, x.data(), &count, out.data()), VQStatus::kStageTooShort);
  // Counts without room are refused before the data is looked at.
  EXPECT_EQ(u.DoBlock(-1, x.data(), &count, out.data()), VQStatus::kBadArgument);
  EXPECT_EQ(u.DoBlock(INT32_MAX / 2 + 1, x.data(), &count, out.data()), VQStatus::kBadArgument);
  EXPECT_EQ(u.DoBlock(100, nullptr, &count, out.data()), VQStatus::kBadArgument);
  EXPECT_EQ(u.DoBlock(100, x.data(), &count, nullptr), VQStatus::kBadArgument);
  EXPECT_EQ(u.DoBlock(100, x.data(), nullptr, out.data()), VQStatus::kBadArgument);
  // The refusals left the stream unprimed: this is its first block.
  EXPECT_EQ(u.DoBlock(50, x.data(), &count, out.data()), 0);
  EXPECT_EQ(count, 50);
  EXPECT_EQ(u.DoBlock(100, x.data(), &count, out.data()), 0);
  EXPECT_EQ(count, 200);
  u.Restart();
  EXPECT_EQ(u.DoBlock(50, x.data(), &count, out.data()), 0);
  EXPECT_EQ(count, 50);
}

TEST(TwoTimesUpSampler, RestartGivesTheSameStreamAgain) {
  const std::vector<float> x = SmoothNoise(400, 8);
  CTwoTimesUpSampler u;
  ASSERT_EQ(u.Initialize(), 0);
  std::vector<float> first(800), again(800);
  int32_t a = 0, b = 0;
  ASSERT_EQ(u.DoBlock(400, x.data(), &a, first.data()), 0);
  u.Restart();
  ASSERT_EQ(u.DoBlock(400, x.data(), &b, again.data()), 0);
  ASSERT_EQ(a, b);
  EXPECT_EQ(first, again);
}

}  // namespace
