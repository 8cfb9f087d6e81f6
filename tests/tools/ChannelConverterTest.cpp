#include "ChannelConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ChannelRun.h"
#include "QualityMeter.h"
#include "TestSignals.h"
#include "TestSound.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const RatePair kRatios[] = {{44100, 48000}, {48000, 44100}, {48000, 32000}, {48000, 8000},
                            {8000, 48000},  {44100, 44100}, {22050, 96000}, {96000, 44100},
                            {44100, 44101}, {8000, 11025}};

// Position of the largest magnitude in y[from, to), refined by a parabola
// through its neighbours.
double PeakPosition(const std::vector<float>& y, int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, static_cast<int64_t>(y.size()));
  int64_t best = from;
  for (int64_t i = from; i < to; ++i)
    if (std::fabs(y[i]) > std::fabs(y[best])) best = i;
  if (best == 0 || best + 1 >= static_cast<int64_t>(y.size())) return static_cast<double>(best);
  const double a = y[best - 1], b = y[best], c = y[best + 1];
  const double d = a - 2 * b + c;
  return d == 0.0 ? best : best + 0.5 * (a - c) / d;
}

TEST(ChannelConverterLength, IsCeilOfFramesTimesRatio) {
  struct Case {
    int64_t frames;
    int32_t in, out;
    int64_t length;
  } cases[] = {
      {0, 44100, 48000, 0},         {1, 44100, 48000, 2},
      {44100, 44100, 48000, 48000}, {44101, 44100, 48000, 48002},
      {3, 48000, 8000, 1},          {6, 48000, 8000, 1},
      {7, 48000, 8000, 2},          {1, 1, 10000000, 10000000},
      {5, 10000000, 1, 1},          {1000000000000, 44100, 48000, 1088435374150},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CChannelConverter::OutputLength(c.frames, c.in, c.out), c.length)
        << c.frames << " frames " << c.in << " -> " << c.out;
}

class ChannelConverterRatio : public ::testing::TestWithParam<RatePair> {};

// Impulses at the first frame, inside, and at the last frame come out where
// the ratio puts them, and the output has the implied length.
TEST_P(ChannelConverterRatio, ImpulsesLandAtScaledPositions) {
  const RatePair p = GetParam();
  const int64_t frames = 3000;
  std::vector<float> x(frames, 0.0f);
  const int64_t positions[] = {0, 1500, frames - 1};
  for (int64_t q : positions) x[q] = 1.0f;
  CChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0);
  ASSERT_EQ(static_cast<int64_t>(y.size()), CChannelConverter::OutputLength(frames, p.in, p.out));
  const double scale = static_cast<double>(p.out) / p.in;
  const double slack = std::fabs(c.Pump().AlignmentError()) * scale;
  EXPECT_LE(std::fabs(c.Pump().AlignmentError()), 0.5);
  for (int64_t q : positions) {
    // The last impulse may lie past the last output instant: then it peaks there.
    const double expected = std::min(q * scale, static_cast<double>(y.size() - 1));
    const auto centre = static_cast<int64_t>(std::llround(expected));
    const double found = PeakPosition(y, centre - 20, centre + 21);
    // At either end only half the response exists: the integer peak is all we
    // get. Inside, the parabola is a coarse estimate; the sine test is the fine one.
    const double tolerance = (q == 0 || q == frames - 1) ? 0.6 : 0.25;
    EXPECT_NEAR(found, expected, tolerance + slack) << "impulse at input frame " << q;
  }
}

// A sine inside the passband keeps its amplitude and its phase: the output
// is aligned with the input up to the reported alignment error.
void CheckSine(RatePair p, int64_t frames) {
  const double f = 0.1 * std::min(p.in, p.out);
  const double phase0 = 0.7;
  const std::vector<float> x = Sine(frames, f, p.in, 0.5, phase0);
  CChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0);
  const auto m = static_cast<int64_t>(y.size());
  ASSERT_EQ(m, CChannelConverter::OutputLength(frames, p.in, p.out));
  // The interior, clear of the file's edges.
  const int64_t edge = m / 8;
  const CQualityMeter::ToneFit fit = CQualityMeter::FitTone(y.data(), edge, m - 2 * edge, f, p.out);
  EXPECT_NEAR(20 * std::log10(fit.amplitude / 0.5), 0.0, 0.1) << p;
  EXPECT_GT(fit.snrDb, 60.0) << p;
  double d = fit.phase - phase0;
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  // Output m stands for input instant m * r - AlignmentError().
  const double shift = d / (2 * kPi * f) * p.in;
  EXPECT_NEAR(shift, -c.Pump().AlignmentError(), 0.01) << p;
}

TEST_P(ChannelConverterRatio, SineKeepsAmplitudeAndPhase) {
  CheckSine(GetParam(), 6000);
}

// The steepest ratios the tool accepts, each way.
TEST(ChannelConverter, ExtremeRatios) {
  CheckSine({1000, 1024000}, 200);
  CheckSine({1024000, 1000}, 1024 * 3000);
  CheckSine({1, 1024}, 200);
}

// Inputs shorter than the engine's first block, down to one frame, still
// give the implied length with the first frame's impulse at output 0.
TEST_P(ChannelConverterRatio, ShortInputs) {
  const RatePair p = GetParam();
  CChannelConverter probe;
  ASSERT_EQ(probe.Initialize(p.in, p.out), 0);
  const int64_t minimum = probe.Pump().MinimumBlock();
  for (int64_t frames : {int64_t{1}, int64_t{2}, int64_t{13}, minimum - 1, minimum + 1}) {
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    x[0] = 1.0f;
    CChannelConverter c;
    std::vector<float> y;
    ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0) << frames;
    ASSERT_EQ(static_cast<int64_t>(y.size()), CChannelConverter::OutputLength(frames, p.in, p.out));
    EXPECT_EQ(PeakPosition(y, 0, 1 + std::min<int64_t>(y.size(), 3)), 0.0) << frames << " frames";
    EXPECT_GT(y[0], 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, ChannelConverterRatio, ::testing::ValuesIn(kRatios));

// The converter cuts its own blocks: how the caller splits the channel, and
// reusing the converter, change no bit of the result.
TEST(ChannelConverter, ResultDoesNotDependOnChunking) {
  const int64_t frames = 20000;
  const std::vector<float> x = vqtest::WhiteNoise(frames, 12345, 0.5f);
  for (RatePair p : {RatePair{44100, 48000}, RatePair{48000, 8000}}) {
    CChannelConverter c;
    std::vector<float> whole, pieces, again;
    ASSERT_EQ(ConvertInChunks(c, p, x, {frames}, &whole), 0);
    ASSERT_EQ(ConvertInChunks(c, p, x, {1, 2, 3, 17, 100, 333, 1024, 7, 511, 5000}, &pieces), 0);
    ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &again), 0);
    EXPECT_EQ(whole, pieces) << p;
    EXPECT_EQ(whole, again) << p;
  }
}

TEST(ChannelConverter, RefusesRatesTheEngineCannotTake) {
  CChannelConverter c;
  std::vector<float> y;
  EXPECT_NE(c.Initialize(0, 48000), 0);
  EXPECT_NE(c.Initialize(48000, -1), 0);
  const float one = 1.0f;
  EXPECT_EQ(c.Process(&one, 1, y), VQStatus::kNotInitialised);
  EXPECT_EQ(c.Finish(y), VQStatus::kNotInitialised);
}

}  // namespace
