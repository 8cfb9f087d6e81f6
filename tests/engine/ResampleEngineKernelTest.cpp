// The kernel operations: coefficients for a read position, the input window
// across block edges, and the dot product. All on engines never initialised,
// as the interpolator uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"

namespace {

constexpr int kTaps = CResampleEngine::kTaps;
constexpr double kTwoTo(int e) {
  return e >= 0 ? double(1ll << e) : 1.0 / double(1ll << -e);
}

struct CoefficientCase {
  const char* what;
  float position;
  int32_t firstIndex;
  int row;        // phase row r
  double weight;  // w: the vector is w * (row r+1 - row r) + row r
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const CoefficientCase kCoefficientCases[] = {
    {"zero", 0.0f, -6, 0, 0.0},
    {"whole", 7.0f, 1, 0, 0.0},
    {"five", 5.0f, -1, 0, 0.0},
    {"large whole", 1000.0f, 994, 0, 0.0},
    {"half", 2.5f, -4, 10, 0.0},
    {"quarter past ten", 10.25f, 4, 5, 0.0},
    {"half a phase", 0.025f, -6, 0, 0.5},
    {"largest below one", 0.99999994f, -6, 19, 1.0 - kTwoTo(-19)},
    {"minus a quarter", -0.25f, -7, 15, 0.0},
    {"minus 0.3", -0.3f, -7, 13, 1.0 - kTwoTo(-18)},
    {"minus one", -1.0f, -7, 0, 0.0},
    {"just below minus one", -1.0000001f, -7, 0, 0.0},
    {"tiny negative", -1e-9f, -6, 0, 0.0},
    {"small negative", -4.8e-7f, -7, 19, 1.0 - 10 * kTwoTo(-19)},
    // The sum position + 14 rounds up to a whole number: index of that number.
    {"rounds up to minus two", static_cast<float>(-2.0 - kTwoTo(-22)), -8, 0, 0.0},
    // Just below -6 the sum is below 8, where singles are twice as fine.
    {"just below minus six", static_cast<float>(-6.0 - kTwoTo(-21)), -13, 19,
     1.0 - 5 * kTwoTo(-19)},
    {"minus fourteen", -14.0f, -20, 0, 0.0},
    {"largest position", 2147483520.0f, 2147483514, 0, 0.0},
    // Outside the domain: clamped to its ends, row 0.
    {"below minus fourteen", -15.0f, -20, 0, 0.0},
    {"far below", -1e30f, -20, 0, 0.0},
    {"minus infinity", -kInf, -20, 0, 0.0},
    {"two to the 31", 2147483648.0f, 2147483514, 0, 0.0},
    {"far above", 3e9f, 2147483514, 0, 0.0},
    {"infinity", kInf, 2147483514, 0, 0.0},
    {"nan", kNaN, 2147483514, 0, 0.0},
};

TEST(GetCoefficients, IndexAndPhaseForEachPosition) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  for (const CoefficientCase& c : kCoefficientCases) {
    int32_t first = 12345;
    float coefficients[kTaps + 1];
    coefficients[kTaps] = 42.0f;
    engine.GetCoefficients(c.position, &first, coefficients);
    EXPECT_EQ(first, c.firstIndex) << c.what;
    EXPECT_EQ(coefficients[kTaps], 42.0f) << c.what;
    for (int i = 0; i < kTaps; ++i) {
      const float expected = static_cast<float>(c.weight * in.differenceRow(c.row)[i] +
                                                static_cast<double>(in.phaseRow(c.row)[i]));
      EXPECT_EQ(coefficients[i], expected) << c.what << " tap " << i;
    }
  }
}

TEST(GetCoefficients, LargestFractionIsWithinAStepOfTheLastRow) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  int32_t first;
  float coefficients[kTaps];
  engine.GetCoefficients(0.99999994f, &first, coefficients);
  for (int i = 0; i < kTaps; ++i) EXPECT_NEAR(coefficients[i], in.phaseRow(20)[i], 1e-7);
}

// The kernel reconstructs a band-limited signal at any fractional position,
// including positions before the block that read the history.
TEST(KernelOperations, InterpolateASineAcrossABlockEdge) {
  CResampleEngine engine;
  const double w = 2.0 * 3.141592653589793 * 0.05;  // 0.1 of the Nyquist frequency
  std::vector<float> a(200), b(200);
  for (int i = 0; i < 200; ++i) {
    a[i] = static_cast<float>(std::sin(w * i));
    b[i] = static_cast<float>(std::sin(w * (200 + i)));
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> where(-7.0f, 185.0f);
  float coefficients[kTaps];
  const float* window = nullptr;
  int32_t first;
  // Out of reach on block a: its tail becomes the history.
  engine.GetCoefficients(193.0f, &first, coefficients);
  ASSERT_EQ(engine.GetInputWindow(a.data(), 200, first, &window), 0);
  double worst = 0.0;
  for (int trial = 0; trial < 2000; ++trial) {
    const float x = trial < 8 ? -7.0f + trial : where(rng);
    engine.GetCoefficients(x, &first, coefficients);
    ASSERT_EQ(engine.GetInputWindow(b.data(), 200, first, &window), -1) << x;
    const double error =
        std::fabs(engine.DotProduct(coefficients, window) - std::sin(w * (200.0 + x)));
    if (error > worst) worst = error;
  }
  EXPECT_LT(worst, 2e-3);
}

std::vector<float> Ramp(int n, float start) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

TEST(GetInputWindow, StreamingRules) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  const std::vector<float> old = Ramp(13, -100.0f);  // -100 ... -88
  const std::vector<float> block = Ramp(20, 0.0f);   // 0 ... 19
  in.setHistory(old.data());

  struct Case {
    int32_t first;
    int32_t result;
    std::vector<float> window;  // empty: read in place at block + first
  };
  const Case cases[] = {
      {0, -1, {}},
      {6, -1, {}},
      {-13, -1, {-100, -99, -98, -97, -96, -95, -94, -93, -92, -91, -90, -89, -88, 0}},
      {-1, -1, {-88, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {-14, 0, {}},  // further back than the history reaches
  };
  for (const Case& c : cases) {
    const float* window = nullptr;
    ASSERT_EQ(engine.GetInputWindow(block.data(), 20, c.first, &window), c.result) << c.first;
    if (c.result == 0) continue;
    if (c.window.empty()) {
      EXPECT_EQ(window, block.data() + c.first);
    } else {
      EXPECT_EQ(window, in.window());
      for (int i = 0; i < kTaps; ++i) EXPECT_EQ(window[i], c.window[i]) << c.first << " " << i;
    }
  }
  for (int i = 0; i < 13; ++i) ASSERT_EQ(in.history()[i], old[i]) << "touched before the end";

  // A window one past the end keeps the block's last 13 samples.
  const float* window = nullptr;
  EXPECT_EQ(engine.GetInputWindow(block.data(), 20, 7, &window), 0);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(in.history()[i], 7.0f + i);

  // A block shorter than the history shifts it: the newest 13 samples of the stream.
  const std::vector<float> shortBlock = Ramp(5, 100.0f);
  EXPECT_EQ(engine.GetInputWindow(shortBlock.data(), 5, 0, &window), 0);
  const float expected[13] = {12, 13, 14, 15, 16, 17, 18, 19, 100, 101, 102, 103, 104};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(in.history()[i], expected[i]);

  EXPECT_EQ(engine.GetInputWindow(nullptr, 20, 0, &window), 0);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(in.history()[i], expected[i]);
}

TEST(GetInputWindow, BlockPeriodicRulesWrapAroundTheBlock) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  const std::vector<float> old = Ramp(13, -100.0f);
  in.setHistory(old.data());
  in.setBlockPeriodic(1);
  const std::vector<float> block = Ramp(20, 0.0f);

  struct Case {
    int32_t count, first, result;
    std::vector<float> window;
  };
  const Case cases[] = {
      {20, 2, -1, {}},
      {20, -3, -1, {17, 18, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {20, 7, -1, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0}},
      {20, 13, -1, {13, 14, 15, 16, 17, 18, 19, 0, 1, 2, 3, 4, 5, 6}},
      {20, 14, 0, {}},  // beyond the wrap allowance
      {13, -1, 0, {}},  // a period shorter than the window
  };
  for (const Case& c : cases) {
    const float* window = nullptr;
    ASSERT_EQ(engine.GetInputWindow(block.data(), c.count, c.first, &window), c.result)
        << c.count << " " << c.first;
    if (c.result == 0) continue;
    if (c.window.empty()) {
      EXPECT_EQ(window, block.data() + c.first);
    } else {
      for (int i = 0; i < kTaps; ++i) EXPECT_EQ(window[i], c.window[i]) << c.first << " " << i;
    }
  }
  for (int i = 0; i < 13; ++i) EXPECT_EQ(in.history()[i], old[i]);
}

// A failed Initialize leaves no trace of the block-periodic mode configured
// before it: the kernel operations follow the streaming rules again.
TEST(GetInputWindow, FailedInitializeAfterABlockPeriodicModeFollowsStreamingRules) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(48000, 32000, 1, 0, 1024), 0);
  ASSERT_EQ(engine.Initialize(48000, 32000, 1, 1, 1024), -5);
  const std::vector<float> block = Ramp(20, 1.0f);
  const float* window = nullptr;
  ASSERT_EQ(engine.GetInputWindow(block.data(), 20, -3, &window), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window[i], 0.0f) << i;  // zero history, not the block's end
  for (int i = 3; i < kTaps; ++i) EXPECT_EQ(window[i], block[i - 3]) << i;
}

TEST(DotProduct, AccumulatesInIndexOrderWithSingleRounding) {
  const float tiny = static_cast<float>(kTwoTo(-25));
  struct Case {
    const char* what;
    float c[kTaps];
    float w[kTaps];
    float expected;
  };
  const Case cases[] = {
      {"ones",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       14.0f},
      // Each tiny term is lost against the running single sum...
      {"large first",
       {1, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       1.0f},
      // ...but they add up when they come first.
      {"large last",
       {tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, tiny, 1},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       static_cast<float>(1.0 + 3 * kTwoTo(-23))},
      {"signs",
       {0.5f, -0.25f, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
       {2, 4, 0.5f, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3},
       -2.0f},
  };
  CResampleEngine engine;
  for (const Case& c : cases) EXPECT_EQ(engine.DotProduct(c.c, c.w), c.expected) << c.what;
}

}  // namespace
