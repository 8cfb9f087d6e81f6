#include "ExactChannelConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ChannelConverter.h"
#include "ChannelRun.h"
#include "QualityMeter.h"
#include "TestSignals.h"
#include "TestSound.h"
#include "nspDispatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Integer up-ratios (whose start instants whole-sample padding cannot reach),
// the common non-integer pairs both ways, octave chains both ways, and no chain.
const RatePair kRatios[] = {{8000, 24000},   {8000, 40000},  {8000, 48000},  {8000, 56000},
                            {44100, 48000},  {48000, 44100}, {48000, 8000},  {96000, 44100},
                            {22050, 96000},  {48000, 32000}, {44100, 44101}, {48000, 36000},
                            {1000, 1024000}, {1024000, 1000}};

// Centre of a linear-phase response around `near`, from the phase of its
// spectrum at a frequency well inside the passband (cycles per sample): the
// response is A(w) e^(-i w c) there with A(w) > 0, wherever c falls between
// samples.
double ResponseCentre(const std::vector<float>& y, double near, int64_t halfWidth,
                      double frequency) {
  const auto centre = static_cast<int64_t>(std::llround(near));
  const int64_t from = std::max<int64_t>(0, centre - halfWidth);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(y.size()), centre + halfWidth + 1);
  const double w = 2.0 * kPi * frequency;
  double re = 0.0, im = 0.0;
  for (int64_t i = from; i < to; ++i) {
    re += y[i] * std::cos(w * (static_cast<double>(i) - near));
    im -= y[i] * std::sin(w * (static_cast<double>(i) - near));
  }
  return near - std::atan2(im, re) / w;
}

class ExactChannelConverterRatio : public ::testing::TestWithParam<RatePair> {};

// An impulse at input frame q is centred on output q * out / in, to a small
// fraction of an output sample, wherever that falls between outputs.
TEST_P(ExactChannelConverterRatio, ImpulseLandsWhereTheRatioSays) {
  const RatePair p = GetParam();
  const double scale = static_cast<double>(p.out) / p.in;
  // The response spans a few input samples upward, a few output samples downward.
  const int64_t halfWidth = static_cast<int64_t>(std::ceil(80.0 * std::max(1.0, scale)));
  const int64_t spacing = static_cast<int64_t>(std::ceil(4.0 * halfWidth / scale)) + 200;
  std::vector<int64_t> positions;
  for (int64_t q = spacing; positions.size() < 5; q += spacing + 7) positions.push_back(q);
  const int64_t frames = positions.back() + spacing;
  std::vector<float> x(static_cast<size_t>(frames), 0.0f);
  for (int64_t q : positions) x[static_cast<size_t>(q)] = 1.0f;
  CExactChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0);
  ASSERT_EQ(static_cast<int64_t>(y.size()), CChannelConverter::OutputLength(frames, p.in, p.out));
  for (int64_t q : positions) {
    const double expected = static_cast<double>(q) * scale;
    const double frequency = 0.1 * 0.5 * std::min(p.in, p.out) / p.out;
    EXPECT_NEAR(ResponseCentre(y, expected, halfWidth, frequency), expected, 1e-3)
        << p << " impulse at " << q;
  }
}

// Output 0 stands for the first frame: a sine's phase at output 0 is its
// phase at input 0, for a tone well inside the band.
TEST_P(ExactChannelConverterRatio, SineKeepsAmplitudeAndPhase) {
  const RatePair p = GetParam();
  const double f = 0.1 * std::min(p.in, p.out);
  const int64_t frames = std::max<int64_t>(6000, 40 * p.in / std::min(p.in, p.out) * 100);
  const double phase0 = 0.7;
  const std::vector<float> x = Sine(frames, f, p.in, 0.5, phase0);
  CExactChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0);
  const auto m = static_cast<int64_t>(y.size());
  const int64_t edge = m / 8;
  const CQualityMeter::ToneFit fit = CQualityMeter::FitTone(y.data(), edge, m - 2 * edge, f, p.out);
  EXPECT_NEAR(20 * std::log10(fit.amplitude / 0.5), 0.0, 0.05) << p;
  EXPECT_GT(fit.snrDb, 70.0) << p;
  double d = fit.phase - phase0;
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  EXPECT_NEAR(d / (2 * kPi * f) * p.out, 0.0, 1e-4) << p << ": offset in output samples";
}

INSTANTIATE_TEST_SUITE_P(Ratios, ExactChannelConverterRatio, ::testing::ValuesIn(kRatios),
                         [](const auto& info) {
                           return std::to_string(info.param.in) + "_to_" +
                                  std::to_string(info.param.out);
                         });

// Ten minutes of a 997 Hz sine, 44100 -> 48000: the phase found in the last
// second is the phase of the first, and the whole file fits the ideal sine.
TEST(ExactChannelConverter, NoDriftOverTenMinutes) {
  const RatePair p{44100, 48000};
  const int64_t frames = int64_t{600} * p.in;
  const double f = 997.0;
  const std::vector<float> x = Sine(frames, f, p.in, 0.5);
  CExactChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, p, x, {65536}, &y), 0);
  const auto m = static_cast<int64_t>(y.size());
  ASSERT_EQ(m, int64_t{600} * p.out);
  const auto offsetSamples = [&](int64_t first, int64_t count) {
    const CQualityMeter::ToneFit fit = CQualityMeter::FitTone(y.data(), first, count, f, p.out);
    double d = fit.phase;
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    return d / (2 * kPi * f) * p.out;
  };
  const double start = offsetSamples(p.out, p.out);
  const double end = offsetSamples(m - 2 * p.out, p.out);
  EXPECT_NEAR(start, 0.0, 1e-4);
  EXPECT_NEAR(end, 0.0, 1e-4);
  const CQualityMeter::ToneFit whole =
      CQualityMeter::FitTone(y.data(), p.out, m - 2 * p.out, f, p.out);
  EXPECT_GT(whole.snrDb, 90.0);
}

// Equal rates hand the samples through untouched, including values a filter
// would change and values beyond full scale.
TEST(ExactChannelConverter, EqualRatesCopy) {
  std::vector<float> x = {1.0f, 0.0f, -0.75f, 3.5f, 1e-30f, -1.0f, 0.25f};
  for (int i = 0; i < 5000; ++i) x.push_back(static_cast<float>(std::sin(i * 1.3)));
  CExactChannelConverter c;
  std::vector<float> y;
  ASSERT_EQ(ConvertInChunks(c, {44100, 44100}, x, {1, 2, 1000}, &y), 0);
  EXPECT_TRUE(c.PassThrough());
  EXPECT_EQ(y, x);
}

// The converter cuts its own blocks: how the caller splits the channel, and
// reusing the converter, change no bit of the result.
TEST(ExactChannelConverter, ResultDoesNotDependOnChunking) {
  const std::vector<float> x = vqtest::WhiteNoise(20000, 12345, 0.5f);
  for (RatePair p : {RatePair{44100, 48000}, RatePair{48000, 8000}, RatePair{8000, 48000}}) {
    CExactChannelConverter c;
    std::vector<float> whole, pieces, again;
    ASSERT_EQ(ConvertInChunks(c, p, x, {static_cast<int64_t>(x.size())}, &whole), 0);
    ASSERT_EQ(ConvertInChunks(c, p, x, {1, 2, 3, 17, 100, 333, 1024, 7, 511, 5000}, &pieces), 0);
    ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &again), 0);
    EXPECT_EQ(whole, pieces) << p;
    EXPECT_EQ(whole, again) << p;
  }
}

// Short files, down to one frame, give the implied length; the first frame's
// impulse peaks at output 0.
TEST(ExactChannelConverter, ShortInputs) {
  for (RatePair p : {RatePair{44100, 48000}, RatePair{48000, 8000}, RatePair{8000, 56000}}) {
    for (int64_t frames : {1, 2, 13, 100, 5000}) {
      std::vector<float> x(static_cast<size_t>(frames), 0.0f);
      x[0] = 1.0f;
      CExactChannelConverter c;
      std::vector<float> y;
      ASSERT_EQ(ConvertInChunks(c, p, x, {4096}, &y), 0) << p << " " << frames;
      ASSERT_EQ(static_cast<int64_t>(y.size()),
                CChannelConverter::OutputLength(frames, p.in, p.out));
      const auto peak =
          std::max_element(y.begin(), y.begin() + std::min<size_t>(y.size(), 4),
                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
      EXPECT_EQ(peak - y.begin(), 0) << p << " " << frames << " frames";
    }
  }
}

// The front end is the engine's streaming one: the same octave stages and
// cutoff; equal rates build none.
TEST(ExactChannelConverter, UsesTheEnginesFrontEnd) {
  struct Case {
    RatePair p;
    int32_t up, down;
    float cutoff;
  } cases[] = {
      {{44100, 48000}, 1, 0, 0.43537414f}, {{48000, 32000}, 0, 0, 0.53333336f},
      {{48000, 8000}, 0, 2, 0.53333336f},  {{8000, 48000}, 3, 0, 0.6f},
      {{48000, 36000}, 0, 0, 0.6f},        {{96000, 44100}, 0, 0, 0.3675f},
  };
  for (const Case& c : cases) {
    CExactChannelConverter converter;
    ASSERT_EQ(converter.Initialize(c.p.in, c.p.out), 0) << c.p;
    const CResampleFrontEnd::Plan& plan = converter.FrontEnd();
    EXPECT_TRUE(plan.useLowpass) << c.p;
    EXPECT_EQ(plan.stageStreaming, 1) << c.p;
    EXPECT_EQ(plan.nofUpStages, c.up) << c.p;
    EXPECT_EQ(plan.nofDownStages, c.down) << c.p;
    EXPECT_EQ(plan.workingCutoff, c.cutoff) << c.p;
  }
  CExactChannelConverter same;
  ASSERT_EQ(same.Initialize(48000, 48000), 0);
  EXPECT_FALSE(same.FrontEnd().useChain || same.FrontEnd().useLowpass);
}

// The kernel runs on the CPU path chosen when the converter is initialised:
// every path this machine has gives the scalar path's bits, and the leading
// zeros that centre the first output are those the stages' delays need.
TEST(ExactChannelConverter, EveryCpuPathGivesTheSameBits) {
  const std::vector<float> x = vqtest::WhiteNoise(30000, 987u, 0.5f);
  struct Case {
    RatePair p;
    int64_t leadingZeros;  // samples the first window reaches back, at the input rate
  } cases[] = {
      // One interpolator: the lowpass 30 and the stage's 24 over 2, and the
      // window's 6 over 2: 30.
      {{44100, 48000}, 30},
      // Two decimators: the window's 6 and the lowpass 30 times 4, and the
      // stages' 25 * (4 - 1): 219.
      {{48000, 8000}, 219},
      // The lowpass alone: 6 + 30.
      {{48000, 32000}, 36},
      // Three interpolators: (6 + 30 + 24 * 7) / 8 rounded up.
      {{8000, 48000}, 26},
      {{44100, 44101}, 30},
  };
  for (const Case& c : cases) {
    std::vector<float> expected;
    {
      nspForcePath(NspPath::Scalar);
      CExactChannelConverter scalar;
      const int32_t status = ConvertInChunks(scalar, c.p, x, {4096}, &expected);
      nspClearForcedPath();
      ASSERT_EQ(status, 0) << c.p;
      EXPECT_EQ(scalar.LeadingZeros(), c.leadingZeros) << c.p;
    }
    for (NspPath path : {NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
      if (!nspPathSupported(path)) continue;
      CExactChannelConverter converter;
      nspForcePath(path);
      std::vector<float> y;
      const int32_t status = ConvertInChunks(converter, c.p, x, {1000, 3000}, &y);
      nspClearForcedPath();
      ASSERT_EQ(status, 0) << c.p;
      ASSERT_EQ(y.size(), expected.size()) << c.p;
      EXPECT_EQ(std::memcmp(y.data(), expected.data(), sizeof(float) * y.size()), 0)
          << c.p << " " << nspPathName(path);
    }
  }
}

TEST(ExactChannelConverter, RefusesBadRatesAndUse) {
  CExactChannelConverter c;
  std::vector<float> y;
  EXPECT_NE(c.Initialize(0, 48000), 0);
  EXPECT_NE(c.Initialize(48000, -1), 0);
  const float one = 1.0f;
  EXPECT_EQ(c.Process(&one, 1, y), VQStatus::kNotInitialised);
  EXPECT_EQ(c.Finish(y), VQStatus::kNotInitialised);
  ASSERT_EQ(c.Initialize(44100, 48000), 0);
  EXPECT_EQ(c.Process(nullptr, 1, y), VQStatus::kBadArgument);
}

}  // namespace
