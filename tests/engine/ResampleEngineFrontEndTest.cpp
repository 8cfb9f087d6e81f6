// The engine with its front end (octave chain and lowpass stage): the
// configuration it builds, the shortest blocks, the block-periodic modes and
// the guarantees of a streaming conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"
#include "nspDispatch.h"

namespace {

namespace S = VQStatus;
using namespace stream_test;

const double kPi = 3.141592653589793;

struct FrontEndCase {
  const char* name;
  int32_t in, out, mode;
  float normalisedCutoff, workingCutoff, rateFactor, step;
  int32_t chainBuffer, lowpassBuffer;  // samples; 0: no chain
  int32_t minimum0, minimum100, maximum1024;
};

class FrontEndConfiguration : public ::testing::TestWithParam<FrontEndCase> {};

TEST_P(FrontEndConfiguration, FrequenciesStagesAndCounts) {
  const FrontEndCase& c = GetParam();
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, 1024), S::kOk);
  EXPECT_EQ(in.normalisedCutoff(), c.normalisedCutoff);
  EXPECT_EQ(in.workingCutoff(), c.workingCutoff);
  EXPECT_GE(in.workingCutoff(), 0.3f);
  EXPECT_LE(in.workingCutoff(), 0.6f);
  EXPECT_EQ(in.rateFactor(), c.rateFactor);
  EXPECT_EQ(in.step(), c.step);
  EXPECT_EQ(in.useChain(), c.chainBuffer != 0);
  EXPECT_EQ(in.hasChain(), c.chainBuffer != 0);
  EXPECT_TRUE(in.hasLowpass());
  EXPECT_EQ(in.chainBufferLength(), c.chainBuffer);
  EXPECT_EQ(in.lowpassBufferLength(), c.lowpassBuffer);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(0), c.minimum0);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(100), c.minimum100);
  EXPECT_EQ(engine.GetMaximumNofOutputSamples(1024), c.maximum1024);
  EXPECT_EQ(engine.GetMaximumNofOutputSamples(c.minimum0 - 1), S::kBadArgument);
  EXPECT_EQ(engine.GetStreamStartInstant() < 0.0, c.mode != 3);
}

const FrontEndCase kFrontEndCases[] = {
    {"NoChain48kTo32k", 48000, 32000, 3, 0.53333336f, 0.53333336f, 1, 1.5f, 0, 1024, 74, 211, 684},
    {"OneUp44k1To48k", 44100, 48000, 3, 0.87074828f, 0.43537414f, 2, 1.8375f, 2049, 2049, 125, 295,
     1116},
    {"OneUp48kTo48k", 48000, 48000, 3, 0.8f, 0.4f, 2, 2.0f, 2049, 2049, 125, 312, 1025},
    {"TwoDown48kTo8k", 48000, 8000, 3, 0.13333334f, 0.53333336f, 0.25f, 1.5f, 258, 258, 443, 991,
     172},
    {"ThreeUpAtBandLimit", 8000, 48000, 3, 4.8000002f, 0.6f, 8, 1.3333334f, 8193, 8193, 69, 99,
     6145},
    {"OneUpAtBandLimit", 32000, 48000, 3, 1.2f, 0.6f, 2, 1.3333334f, 2049, 2049, 125, 245, 1537},
    {"NoChainAtBandLimit", 48000, 36000, 3, 0.6f, 0.6f, 1, 1.3333334f, 0, 1024, 74, 194, 769},
    {"NoChain96kTo44k1", 96000, 44100, 3, 0.3675f, 0.3675f, 1, 2.1768708f, 0, 1024, 74, 278, 471},
    // Block-periodic: the shortest block is the one the lowpass stage accepts.
    {"PeriodicNoChain", 48000, 32000, 1, 0.53333336f, 0.53333336f, 1, 1.5f, 0, 1024, 61, 151, 684},
    {"PeriodicStretchNoChain", 48000, 24000, 2, 0.4f, 0.4f, 1, 2.0f, 0, 1024, 61, 201, 513},
    {"PeriodicTwoDown", 48000, 8000, 1, 0.13333334f, 0.53333336f, 0.25f, 1.5f, 258, 258, 241, 601,
     172},
    {"PeriodicOneUp", 44100, 48000, 2, 0.87074828f, 0.43537414f, 2, 1.8375f, 2049, 2049, 112, 235,
     1116},
};

INSTANTIATE_TEST_SUITE_P(Engine, FrontEndConfiguration, ::testing::ValuesIn(kFrontEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrontEndConfiguration, KernelOnlyModeBuildsNoStage) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(8000, 48000, 0, 0, 1024), S::kOk);
  EXPECT_FALSE(in.hasChain());
  EXPECT_FALSE(in.hasLowpass());
  EXPECT_EQ(in.rateFactor(), 1.0f);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(0), 14);
}

// Reconfiguring releases the previous stages (the sanitizer build checks
// that nothing leaks); failed configurations leave nothing usable.
TEST(FrontEndConfiguration, ReconfigurationReplacesTheStages) {
  struct Step {
    int32_t in, out, mode, maxBlock, status;
  };
  const Step steps[] = {
      {44100, 48000, 3, 1024, S::kOk},          {48000, 8000, 1, 1024, S::kOk},
      {48000, 8000, 3, 400, S::kBadArgument},  // shorter than the 443 a first block needs
      {48000, 32000, 2, 512, S::kOk},           {48000, 32000, 0, 512, S::kOk},
      {8000, 48000, 3, 2000, S::kOk},           {8000, 48000, 3, 2000, S::kOk},
      {44100, 48000, 9, 1024, S::kBadArgument},
  };
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  const std::vector<float> x = GridNoise(2000, 4);
  std::vector<float> out(20000);
  for (const Step& s : steps) {
    ASSERT_EQ(engine.Initialize(s.in, s.out, s.mode, 0, s.maxBlock), s.status)
        << s.in << " " << s.mode;
    EXPECT_EQ(in.initialised(), s.status == S::kOk);
    if (s.status != S::kOk) {
      EXPECT_FALSE(in.hasChain());
      EXPECT_FALSE(in.hasLowpass());
      continue;
    }
    int32_t n = 0;
    ASSERT_EQ(engine.DoBlock(s.maxBlock, x.data(), &n, out.data()), S::kOk);
    ASSERT_EQ(engine.Reset(), S::kOk);
  }
}

// Every library allocation of the front end failing in turn: Initialize
// reports -1, the engine stays unusable, and nothing is kept.
TEST(FrontEndConfiguration, FailedAllocationsRefuseTheConfiguration) {
  const int baseline = nspLiveAllocations();
  int failures = 0;
  for (int k = 0; k < 200; ++k) {
    {
      CResampleEngine engine;
      CResampleEngineProbe in(engine);
      nspFailAllocationAfter(k);
      const int32_t status = engine.Initialize(48000, 8000, 3, 0, 1024);
      nspFailAllocationAfter(-1);
      if (status == S::kOk) break;
      ++failures;
      EXPECT_EQ(status, S::kBuildFailed) << k;
      EXPECT_FALSE(in.initialised());
      float out[4];
      int32_t n = -1;
      EXPECT_EQ(engine.DoBlock(0, nullptr, &n, out), S::kNotInitialised);
      EXPECT_EQ(engine.Reset(), S::kNotInitialised);
    }
    EXPECT_EQ(nspLiveAllocations(), baseline) << k;
  }
  EXPECT_GT(failures, 2);  // the chain's stages, its work buffers and both engine buffers
}

// ---------------------------------------------------------------------------

struct ShortestCase {
  int32_t in, out, mode;
  bool upwardChain;  // its count rule leaves a margin: one sample less still passes
};

TEST(ShortestBlock, ReportedMinimumPassesEveryStage) {
  const ShortestCase cases[] = {
      {48000, 32000, 3, false}, {48000, 8000, 3, false},  {96000, 44100, 3, false},
      {48000, 36000, 3, false}, {48000, 2000, 3, false},  {44100, 48000, 3, true},
      {8000, 48000, 3, true},   {48000, 32000, 1, false}, {48000, 24000, 2, false},
      {48000, 8000, 1, false},  {48000, 8000, 2, false},  {44100, 48000, 1, true},
  };
  const std::vector<float> x = GridNoise(4096, 8);
  std::vector<float> out(40000);
  for (const ShortestCase& c : cases) {
    CResampleEngine engine;
    ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, 4096), S::kOk);
    const int32_t shortest = engine.GetMinimumNofInputSamples(0);
    int32_t n = -1;
    EXPECT_EQ(engine.DoBlock(shortest, x.data(), &n, out.data()), S::kOk)
        << c.in << " -> " << c.out << " mode " << c.mode << ": " << shortest;
    ASSERT_EQ(engine.Reset(), S::kOk);
    if (!c.upwardChain) {
      EXPECT_EQ(engine.DoBlock(shortest - 1, x.data(), &n, out.data()), S::kBlockRejected)
          << c.in << " -> " << c.out << " mode " << c.mode << ": " << shortest - 1;
      EXPECT_EQ(n, 0);
    }
  }
}

TEST(ShortestBlock, LongerThanTheLargestBlockIsRejected) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(48000, 32000, 3, 0, 200), S::kOk);
  const std::vector<float> x = GridNoise(201, 2);
  std::vector<float> out(400);
  int32_t n = -1;
  ASSERT_EQ(engine.DoBlock(200, x.data(), &n, out.data()), S::kOk);
  EXPECT_EQ(engine.DoBlock(201, x.data(), &n, out.data()), S::kBlockRejected);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(in.primingCount(), -1);
}

// ---------------------------------------------------------------------------

struct PeriodicCase {
  const char* name;
  int32_t in, out, mode, block;
  int32_t blockOutputCount, wrapAllowance;
  float step;
  int32_t cycles;  // periods of the test sine per block
};

class BlockPeriodic : public ::testing::TestWithParam<PeriodicCase> {};

TEST_P(BlockPeriodic, EachBlockIsOnePeriod) {
  const PeriodicCase& c = GetParam();
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, 1024), S::kOk);
  std::vector<float> a(c.block), b(c.block);
  for (int i = 0; i < c.block; ++i) {
    a[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * c.cycles * i / c.block));
    b[i] = static_cast<float>(0.3 * std::cos(2.0 * kPi * (c.cycles + 1) * i / c.block));
  }
  std::vector<float> outA(engine.GetMaximumNofOutputSamples(c.block)), outB(outA.size()),
      again(outA.size());
  int32_t nA = -1, nB = -1, nAgain = -1;
  ASSERT_EQ(engine.DoBlock(c.block, a.data(), &nA, outA.data()), S::kOk);
  EXPECT_EQ(in.blockOutputCount(), c.blockOutputCount);
  EXPECT_EQ(in.wrapAllowance(), c.wrapAllowance);
  EXPECT_EQ(in.step(), c.step);
  EXPECT_EQ(nA, c.blockOutputCount);
  EXPECT_EQ(in.primingCount(), -1);
  // Output m lies at m * step kernel-stage samples, the first one reading the
  // end of its own block as the samples before it.
  const double inputStep = static_cast<double>(c.step) / in.rateFactor();
  double worst = 0.0;
  for (int m = 0; m < nA; ++m)
    worst = std::max(
        worst, std::fabs(outA[m] - 0.5 * std::sin(2.0 * kPi * c.cycles * m * inputStep / c.block)));
  EXPECT_LT(worst, 2e-3);

  ASSERT_EQ(engine.DoBlock(c.block, b.data(), &nB, outB.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(c.block, a.data(), &nAgain, again.data()), S::kOk);
  ASSERT_EQ(nAgain, nA);
  for (int m = 0; m < nA; ++m) EXPECT_EQ(again[m], outA[m]) << "carried state at " << m;

  int32_t n = -1;
  EXPECT_EQ(engine.DoBlock(0, nullptr, &n, outB.data()), S::kOk);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(in.initialised());
}

const PeriodicCase kPeriodicCases[] = {
    {"NominalNoChain", 48000, 32000, 1, 100, 67, 1, 1.5f, 5},
    {"StretchNoChain", 48000, 32000, 2, 100, 67, 1, 1.4925373f, 5},
    // Mode 2 stops at blockOutputCount: a 51st output would repeat the first.
    {"StretchStopsAtTheCount", 48000, 24000, 2, 99, 50, 2, 1.98f, 5},
    {"NominalSameBlock", 48000, 24000, 1, 99, 50, 2, 2.0f, 5},
    {"NominalTwoDown", 48000, 8000, 1, 480, 80, 1, 1.5f, 10},
    {"StretchOneUp", 44100, 48000, 2, 200, 218, 1, 1.8348624f, 10},
};

INSTANTIATE_TEST_SUITE_P(Engine, BlockPeriodic, ::testing::ValuesIn(kPeriodicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockPeriodic, StretchedStepGovernsTheCounts) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(48000, 32000, 2, 0, 1024), S::kOk);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(100), 151);
  const std::vector<float> x = GridNoise(100, 6);
  std::vector<float> out(200);
  int32_t n = 0;
  ASSERT_EQ(engine.DoBlock(100, x.data(), &n, out.data()), S::kOk);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(100), 150);  // step 100/67
  ASSERT_EQ(engine.Reset(), S::kOk);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(100), 151);
}

// ---------------------------------------------------------------------------

int64_t Gcd(int64_t a, int64_t b) {
  return b == 0 ? a : Gcd(b, a % b);
}

struct RatePairCase {
  const char* name;
  int32_t in, out;
  int32_t maxBlock;
};

class StreamGuarantees : public ::testing::TestWithParam<RatePairCase> {
 protected:
  void SetUp() override {
    const RatePairCase& c = GetParam();
    ASSERT_EQ(engine.Initialize(c.in, c.out, 3, 0, c.maxBlock), S::kOk);
    shortest = engine.GetMinimumNofInputSamples(0);
    start = engine.GetStreamStartInstant();
    ratio = static_cast<double>(c.in) / c.out;
    ASSERT_GT(start, 0.0);
  }
  // A stream length that the block sizes can split.
  int Length(int n) const {
    const int longest = GetParam().maxBlock;
    return longest < 2 * shortest ? n - n % longest : n;
  }
  StreamResult Run(const std::vector<float>& signal, uint32_t seed) {
    const RatePairCase& c = GetParam();
    return Stream(engine, signal,
                  RandomBlocks(static_cast<int>(signal.size()), shortest, c.maxBlock, seed),
                  c.maxBlock);
  }
  CResampleEngine engine;
  int32_t shortest = 0;
  double start = 0.0, ratio = 0.0;
};

// Output m stands for input instant start + m * ratio: a sine well inside the
// passband comes out at its frequency, phase and amplitude.
TEST_P(StreamGuarantees, PassbandSineKeepsAmplitudeAndPhase) {
  const RatePairCase& c = GetParam();
  const int kLength = Length(12000);
  const double w =
      2.0 * kPi * 0.125 * std::min(c.in, c.out) / c.in;  // a quarter of the lower Nyquist
  std::vector<float> x(kLength);
  for (int i = 0; i < kLength; ++i) x[i] = static_cast<float>(0.5 * std::sin(w * i));
  const StreamResult r = Run(x, 17);
  const int total = static_cast<int>(r.samples.size());
  ASSERT_GT(total, 100);
  double worst = 0.0;
  for (int m = total / 10; m < total * 8 / 10; ++m)
    worst = std::max(worst, std::fabs(r.samples[m] - 0.5 * std::sin(w * (start + m * ratio))));
  EXPECT_LT(worst, 1e-3);
}

// Two equal impulses, one inside the stream and one on its last sample, the
// second a whole number of output periods after the first: their responses
// must match, so none of the end is lost in the flush. The flush stays
// within the buffer sized for the largest block, and the number of outputs
// follows from the kernel-stage length of the stream and its flush.
TEST_P(StreamGuarantees, ImpulseAtTheEndSurvivesTheFlush) {
  const RatePairCase& c = GetParam();
  CResampleEngineProbe in(engine);
  const int kLength = Length(14000);
  const int64_t g = Gcd(c.in, c.out);
  int64_t period = c.in / g;  // input samples after which the output grid repeats
  if (in.nofDownStages() > 0) period <<= in.nofDownStages();
  const int64_t periods = (kLength / 2) / period;
  const int last = kLength - 1;
  const int mid = static_cast<int>(last - periods * period);
  ASSERT_GT(mid, kLength / 4);
  std::vector<float> x(kLength, 0.0f);
  x[mid] = 1.0f;
  x[last] = 1.0f;
  const StreamResult r = Run(x, 5);
  const int total = static_cast<int>(r.samples.size());

  // Peaks where the instants say.
  auto peakNear = [&](double instant) {
    const int centre = static_cast<int>(std::lround((instant - start) / ratio));
    int best = centre;
    for (int m = std::max(0, centre - 3); m <= std::min(total - 1, centre + 3); ++m)
      if (std::fabs(r.samples[m]) > std::fabs(r.samples[best])) best = m;
    return best;
  };
  const int pm = peakNear(mid), pl = peakNear(last);
  ASSERT_LT(pl, total);
  const double reach = 0.5 * std::max(ratio, 1.0) + 0.1;
  EXPECT_NEAR(start + pm * ratio, mid, reach);
  EXPECT_NEAR(start + pl * ratio, last, reach);
  const int64_t shift = periods * period * c.out / c.in;
  ASSERT_EQ(pl - pm, shift);

  const float height = std::fabs(r.samples[pm]);
  ASSERT_GT(height, 0.4 / std::max(ratio, 1.0));
  const int half = (pl - pm) / 2;
  for (int d = -half; d <= half; ++d) {
    const float early = r.samples[pm + d];
    const float late =
        pl + d < total ? r.samples[pl + d] : 0.0f;  // not delivered: must be negligible
    ASSERT_NEAR(late, early, 1e-3f * height) << "output " << d << " from the peak";
  }

  // Every instant up to the last input sample has its output, and the count
  // is what the kernel-stage stream of input plus flush zeros allows.
  const int64_t owed = static_cast<int64_t>(std::floor((last - start) / ratio)) + 1;
  EXPECT_GE(total, owed);
  const int64_t flushZeros = std::min(in.flushLength(), c.maxBlock);
  int64_t stage = kLength + flushZeros;
  for (int i = 0; i < in.nofUpStages(); ++i) stage = 2 * (stage - 25);
  for (int i = 0; i < in.nofDownStages(); ++i) stage = (stage - 49) / 2;
  stage -= 60;
  const double step = in.step();
  const int64_t reachable = static_cast<int64_t>(std::ceil((stage - 7) / step));
  const int64_t skipped = static_cast<int64_t>(std::ceil(6.0 / step));
  EXPECT_EQ(total, reachable - skipped);

  // The flush has reset the engine: a second one is refused.
  std::vector<float> out(engine.GetMaximumNofOutputSamples(c.maxBlock));
  int32_t n = -1;
  EXPECT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kBlockRejected);
  EXPECT_EQ(n, 0);
}

const RatePairCase kRatePairCases[] = {
    {"Up44k1To48k", 44100, 48000, 1024},
    {"Down48kTo44k1", 48000, 44100, 1024},
    {"Down48kTo32k", 48000, 32000, 1024},
    {"Down48kTo8k", 48000, 8000, 1024},
    {"Up8kTo48k", 8000, 48000, 1024},
    {"Down96kTo44k1", 96000, 44100, 1024},
    {"Unit44k1", 44100, 44100, 1024},
    {"Up22k05To96k", 22050, 96000, 1024},
    // The largest block is the shortest one: the flush must fit it.
    {"Up1kTo48kShortest", 1000, 48000, 53},
    {"Down48kTo2k", 48000, 2000, 4096},
};

INSTANTIATE_TEST_SUITE_P(Engine, StreamGuarantees, ::testing::ValuesIn(kRatePairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sine at 1.2 of the output Nyquist frequency would alias into the band.
TEST(StreamGuarantees, AboveTheOutputNyquistIsRejected) {
  const RatePairCase cases[] = {{"", 48000, 32000, 1024},
                                {"", 48000, 8000, 1024},
                                {"", 96000, 44100, 1024},
                                {"", 48000, 2000, 4096}};
  for (const RatePairCase& c : cases) {
    CResampleEngine engine;
    ASSERT_EQ(engine.Initialize(c.in, c.out, 3, 0, c.maxBlock), S::kOk);
    const double w = 2.0 * kPi * 0.6 * c.out / c.in;
    std::vector<float> x(8000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.5 * std::sin(w * i));
    const StreamResult r =
        Stream(engine, x, RandomBlocks(8000, engine.GetMinimumNofInputSamples(0), c.maxBlock, 3),
               c.maxBlock);
    const int total = static_cast<int>(r.samples.size());
    float peak = 0.0f;
    for (int m = total / 10; m < total * 8 / 10; ++m)
      peak = std::max(peak, std::fabs(r.samples[m]));
    EXPECT_LT(peak, 5e-4f) << c.in << " -> " << c.out;  // below -60 dB
  }
}

}  // namespace
