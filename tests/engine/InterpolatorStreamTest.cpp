// CInterpolatorStream: the interpolator object's rules on the bare kernel,
// with the stream kept in a kernel of the stream's own or in a
// never-initialised engine (as the object keeps it): every case runs on both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "CoreStreams.h"
#include "InterpolatorStream.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "TestSignals.h"

namespace {

using namespace core_streams;

// The interpolator object's digest of its stream (tests/objects).
constexpr uint64_t kInterpolatorDigest = 0x67f37c19f1b0bb04ull;

// One stream, kept where the parameter says.
class Stream {
 public:
  explicit Stream(bool inEngine) : inEngine(inEngine) {}
  int32_t Until(const float* x, int32_t n, const float* p, int32_t m, float* out) {
    return inEngine ? CInterpolatorStream::EvaluateUntilOutOfReach(engine, x, n, p, m, out)
                    : own.EvaluateUntilOutOfReach(x, n, p, m, out);
  }
  int32_t Every(const float* x, int32_t n, const float* p, int32_t m, float* out) {
    return inEngine ? CInterpolatorStream::EvaluateEvery(engine, x, n, p, m, out)
                    : own.EvaluateEvery(x, n, p, m, out);
  }

 private:
  bool inEngine;
  CInterpolatorStream own;
  CResampleEngine engine;
};

class InterpolatorStream : public testing::TestWithParam<bool> {
 protected:
  Stream New() const { return Stream(GetParam()); }
};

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

TEST_P(InterpolatorStream, StreamGivesTheObjectDigest) {
  const std::vector<float> signal = SmoothNoise(kInterpolatorSignal, 5);
  Stream s = New();
  Digest d;
  int64_t j = 0, at = 0;
  for (int n : InterpolatorBlocks()) {
    const std::vector<float> p = OwedPositions(j, at, n);
    std::vector<float> out(p.size());
    const int32_t count =
        s.Until(signal.data() + at, n, p.data(), static_cast<int32_t>(p.size()), out.data());
    ASSERT_GE(count, 0);
    ASSERT_LT(count, static_cast<int32_t>(p.size()));
    d.AddBlock(out.data(), count);
    j += count;
    at += n;
  }
  EXPECT_EQ(d.Value(), kInterpolatorDigest) << std::hex << d.Value();
}

TEST_P(InterpolatorStream, BlockOfHundredStopsAtNinetyThreeOrGivesZeros) {
  const std::vector<float> x = Ramp(100);
  const std::vector<float> p = Positions(0, 99);
  std::vector<float> out(100, -1.0f);
  Stream stop = New();
  EXPECT_EQ(stop.Until(x.data(), 100, p.data(), 100, out.data()), 93);
  for (int k = 0; k < 93; ++k) EXPECT_NEAR(out[k], x[k], 1e-4f) << k;
  EXPECT_EQ(out[93], -1.0f);  // nothing written past the stop

  Stream every = New();
  EXPECT_EQ(every.Every(x.data(), 100, p.data(), 100, out.data()), 0);
  for (int k = 0; k < 93; ++k) EXPECT_NEAR(out[k], x[k], 1e-4f) << k;
  for (int k = 93; k < 100; ++k) EXPECT_EQ(out[k], 0.0f) << k;
}

TEST_P(InterpolatorStream, HistoryCarriesTheLastBlockAcrossTheEdge) {
  const std::vector<float> a = Ramp(100, 1.0f), b = Ramp(100, 101.0f);
  Stream s = New();
  std::vector<float> out(100);
  const std::vector<float> p = Positions(0, 99);
  ASSERT_EQ(s.Until(a.data(), 100, p.data(), 100, out.data()), 93);
  const float edge[] = {-1.0f, -6.5f, -7.0f};
  ASSERT_EQ(s.Until(b.data(), 100, edge, 3, out.data()), 3);
  EXPECT_NEAR(out[0], a[99], 1e-4f);
  EXPECT_NEAR(out[1], 0.5f * (a[93] + a[94]), 1e-3f);
  EXPECT_NEAR(out[2], a[93], 1e-4f);
}

TEST(InterpolatorStreamReset, FreshStreamAndResetReadZerosBeforeTheBlock) {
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
TEST_P(InterpolatorStream, ShortBlockTailStoredOncePerCall) {
  const std::vector<float> big = Ramp(100, 1.0f);
  const std::vector<float> tiny = {500.0f, 600.0f, 700.0f};
  const float past[] = {95.0f, 96.0f, 97.0f};
  const float read[] = {-1.0f, -3.0f, -4.0f};
  for (int rule = 0; rule < 2; ++rule) {
    Stream s = New();
    float out[3];
    ASSERT_EQ(s.Until(big.data(), 100, past, 1, out), 0);
    if (rule == 0)
      ASSERT_EQ(s.Until(tiny.data(), 3, past, 3, out), 0);
    else
      ASSERT_EQ(s.Every(tiny.data(), 3, past, 3, out), 0);
    // History: big's samples 90 to 99 then the three tiny samples.
    ASSERT_EQ(s.Until(big.data(), 100, read, 3, out), 3);
    EXPECT_NEAR(out[0], 700.0f, 1e-2f) << rule;
    EXPECT_NEAR(out[1], 500.0f, 1e-2f) << rule;
    EXPECT_NEAR(out[2], big[99], 1e-2f) << rule;
  }
}

TEST_P(InterpolatorStream, PositionsOutsideTheDomainReadNothingOutside) {
  const std::vector<float> x = Ramp(40);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {-8.0f, -1e30f, inf, -inf, nan, 3e9f, 5.0f};
  std::vector<float> out(7, -1.0f);
  Stream s = New();
  EXPECT_EQ(s.Every(x.data(), 40, odd, 7, out.data()), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_NEAR(out[6], x[5], 1e-4f);
  Stream stop = New();
  EXPECT_EQ(stop.Until(x.data(), 40, odd, 7, out.data()), 0);
}

TEST_P(InterpolatorStream, RefusesBadArgumentsWithoutChange) {
  const std::vector<float> x = Ramp(30);
  const float p[] = {35.0f};  // out of reach: would store the block's tail
  float out = 0.0f;
  Stream s = New();
  for (bool every : {false, true}) {
    auto call = [&](const float* x_, int32_t n, const float* p_, int32_t m, float* out_) {
      return every ? s.Every(x_, n, p_, m, out_) : s.Until(x_, n, p_, m, out_);
    };
    EXPECT_EQ(call(x.data(), -1, p, 1, &out), VQStatus::kBadArgument);
    EXPECT_EQ(call(x.data(), 30, p, -1, &out), VQStatus::kBadArgument);
    EXPECT_EQ(call(nullptr, 30, p, 1, &out), VQStatus::kBadArgument);
    EXPECT_EQ(call(x.data(), 30, nullptr, 1, &out), VQStatus::kBadArgument);
    EXPECT_EQ(call(x.data(), 30, p, 1, nullptr), VQStatus::kBadArgument);
    EXPECT_EQ(call(nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(out, 0.0f);
  }
  // History is still the zeros of a new stream.
  const float before[] = {-1.0f};
  float value = 99.0f;
  ASSERT_EQ(s.Until(x.data(), 30, before, 1, &value), 1);
  EXPECT_NEAR(value, 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(OwnKernelAndEngine, InterpolatorStream, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Engine" : "OwnKernel");
                         });

}  // namespace
