// CInterpolatorStream: the interpolator object's rules on the bare kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "CoreStreams.h"
#include "InterpolatorStream.h"
#include "Status.h"
#include "TestSignals.h"

namespace {

using namespace core_streams;

// The interpolator object's digest of its stream (tests/objects).
constexpr uint64_t kInterpolatorDigest = 0x67f37c19f1b0bb04ull;

std::vector<float> Ramp(int n, float start = 1.0f) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

std::vector<float> Positions(int from, int to) {
  std::vector<float> p;
  for (int k = from; k <= to; ++k) p.push_back(static_cast<float>(k));
  return p;
}

TEST(InterpolatorStream, StreamGivesTheObjectDigest) {
  const std::vector<float> signal = Noise(kInterpolatorSignal, 5);
  CInterpolatorStream s;
  Digest d;
  int64_t j = 0, at = 0;
  for (int n : InterpolatorBlocks()) {
    const std::vector<float> p = OwedPositions(j, at, n);
    std::vector<float> out(p.size());
    const int32_t count = s.EvaluateUntilOutOfReach(signal.data() + at, n, p.data(),
                                                    static_cast<int32_t>(p.size()), out.data());
    ASSERT_GE(count, 0);
    ASSERT_LT(count, static_cast<int32_t>(p.size()));
    d.Add(out.data(), count);
    j += count;
    at += n;
  }
  EXPECT_EQ(d.h, kInterpolatorDigest) << std::hex << d.h;
}

TEST(InterpolatorStream, BlockOfHundredStopsAtNinetyThreeOrGivesZeros) {
  const std::vector<float> x = Ramp(100);
  const std::vector<float> p = Positions(0, 99);
  std::vector<float> out(100, -1.0f);
  CInterpolatorStream stop;
  EXPECT_EQ(stop.EvaluateUntilOutOfReach(x.data(), 100, p.data(), 100, out.data()), 93);
  for (int k = 0; k < 93; ++k) EXPECT_NEAR(out[k], x[k], 1e-4f) << k;
  EXPECT_EQ(out[93], -1.0f);  // nothing written past the stop

  CInterpolatorStream every;
  EXPECT_EQ(every.EvaluateEvery(x.data(), 100, p.data(), 100, out.data()), 0);
  for (int k = 0; k < 93; ++k) EXPECT_NEAR(out[k], x[k], 1e-4f) << k;
  for (int k = 93; k < 100; ++k) EXPECT_EQ(out[k], 0.0f) << k;
}

TEST(InterpolatorStream, HistoryCarriesTheLastBlockAcrossTheEdge) {
  const std::vector<float> a = Ramp(100, 1.0f), b = Ramp(100, 101.0f);
  CInterpolatorStream s;
  std::vector<float> out(100);
  const std::vector<float> p = Positions(0, 99);
  ASSERT_EQ(s.EvaluateUntilOutOfReach(a.data(), 100, p.data(), 100, out.data()), 93);
  const float edge[] = {-1.0f, -6.5f, -7.0f};
  ASSERT_EQ(s.EvaluateUntilOutOfReach(b.data(), 100, edge, 3, out.data()), 3);
  EXPECT_NEAR(out[0], a[99], 1e-4f);
  EXPECT_NEAR(out[1], 0.5f * (a[93] + a[94]), 1e-3f);
  EXPECT_NEAR(out[2], a[93], 1e-4f);
}

TEST(InterpolatorStream, FreshStreamAndResetReadZerosBeforeTheBlock) {
  const std::vector<float> x = Ramp(100, 10.0f);
  const float before[] = {-1.0f};
  float value = 99.0f;
  CInterpolatorStream s;
  ASSERT_EQ(s.EvaluateUntilOutOfReach(x.data(), 100, before, 1, &value), 1);
  EXPECT_NEAR(value, 0.0f, 1e-5f);
  const float past[] = {95.0f};
  ASSERT_EQ(s.EvaluateUntilOutOfReach(x.data(), 100, past, 1, &value), 0);  // stores the tail
  s.Reset();
  ASSERT_EQ(s.EvaluateUntilOutOfReach(x.data(), 100, before, 1, &value), 1);
  EXPECT_NEAR(value, 0.0f, 1e-5f);
}

// A short block past its end goes into history once per call, however many
// positions run past it.
TEST(InterpolatorStream, ShortBlockTailStoredOncePerCall) {
  const std::vector<float> big = Ramp(100, 1.0f);
  const std::vector<float> tiny = {500.0f, 600.0f, 700.0f};
  const float past[] = {95.0f, 96.0f, 97.0f};
  const float read[] = {-1.0f, -3.0f, -4.0f};
  for (int rule = 0; rule < 2; ++rule) {
    CInterpolatorStream s;
    float out[3];
    ASSERT_EQ(s.EvaluateUntilOutOfReach(big.data(), 100, past, 1, out), 0);
    if (rule == 0)
      ASSERT_EQ(s.EvaluateUntilOutOfReach(tiny.data(), 3, past, 3, out), 0);
    else
      ASSERT_EQ(s.EvaluateEvery(tiny.data(), 3, past, 3, out), 0);
    // History: big's samples 90 to 99 then the three tiny samples.
    ASSERT_EQ(s.EvaluateUntilOutOfReach(big.data(), 100, read, 3, out), 3);
    EXPECT_NEAR(out[0], 700.0f, 1e-2f) << rule;
    EXPECT_NEAR(out[1], 500.0f, 1e-2f) << rule;
    EXPECT_NEAR(out[2], big[99], 1e-2f) << rule;
  }
}

TEST(InterpolatorStream, PositionsOutsideTheDomainReadNothingOutside) {
  const std::vector<float> x = Ramp(40);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {-8.0f, -1e30f, inf, -inf, nan, 3e9f, 5.0f};
  std::vector<float> out(7, -1.0f);
  CInterpolatorStream s;
  EXPECT_EQ(s.EvaluateEvery(x.data(), 40, odd, 7, out.data()), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_NEAR(out[6], x[5], 1e-4f);
  CInterpolatorStream stop;
  EXPECT_EQ(stop.EvaluateUntilOutOfReach(x.data(), 40, odd, 7, out.data()), 0);
}

TEST(InterpolatorStream, RefusesBadArgumentsWithoutChange) {
  const std::vector<float> x = Ramp(30);
  const float p[] = {1.0f};
  float out = 0.0f;
  CInterpolatorStream s;
  EXPECT_EQ(s.EvaluateUntilOutOfReach(x.data(), -1, p, 1, &out), VQStatus::kBadArgument);
  EXPECT_EQ(s.EvaluateUntilOutOfReach(x.data(), 30, p, -1, &out), VQStatus::kBadArgument);
  EXPECT_EQ(s.EvaluateUntilOutOfReach(nullptr, 30, p, 1, &out), VQStatus::kBadArgument);
  EXPECT_EQ(s.EvaluateUntilOutOfReach(x.data(), 30, nullptr, 1, &out), VQStatus::kBadArgument);
  EXPECT_EQ(s.EvaluateEvery(x.data(), 30, p, 1, nullptr), VQStatus::kBadArgument);
  EXPECT_EQ(s.EvaluateUntilOutOfReach(nullptr, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(out, 0.0f);
}

}  // namespace
