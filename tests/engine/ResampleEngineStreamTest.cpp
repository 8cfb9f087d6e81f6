// Block processing in the streaming kernel-only mode: priming, carried
// positions, history across block edges, the flush, rejected blocks, block
// size invariance and repeatability.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"

namespace {

namespace S = VQStatus;
using namespace stream_test;

// ---------------------------------------------------------------------------

struct FirstBlocksCase {
  const char* name;
  int32_t in, out, block;
  int32_t priming;  // instants skipped
  int32_t firstOutputs;
  // Where the next output falls, counted from the start of the next block. In the unit case 6
  // instants are skipped and 87 written, so instant 93 comes next, and 93 - 100 = -7.
  float carry;  // after the first block
  int32_t flushLength;
  // Counted on from the carry. At 48000 to 8000 the step is 6 and the carry -4, so the outputs
  // fall on -4, 2, ... 92, which makes 17.
  int32_t secondOutputs;
  // Counted from the carry the second block leaves. At 48000 to 8000 that is 98 - 100 = -2, and
  // the flush gives the instants -2 and 4.
  int32_t flushOutputs;
};

class FirstBlocks : public ::testing::TestWithParam<FirstBlocksCase> {};

// Two equal blocks and a flush run through one engine, and the probe is read between the calls.
// The order matters, because the second block and the flush start from the position and history
// left by the call before.
TEST_P(FirstBlocks, PrimingCarryAndFlush) {
  const FirstBlocksCase& c = GetParam();
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(c.in, c.out, 0, 0, c.block), S::kOk);
  const std::vector<float> x = GridNoise(2 * c.block, 11);
  std::vector<float> out(engine.GetMaximumNofOutputSamples(c.block));
  // Start from a value no call should report, so that the count has to come from DoBlock.
  int32_t n = -1;

  ASSERT_EQ(engine.DoBlock(c.block, x.data(), &n, out.data()), S::kOk);
  EXPECT_EQ(in.primingCount(), c.priming);
  EXPECT_EQ(n, c.firstOutputs);
  EXPECT_EQ(in.carry(), c.carry);
  EXPECT_EQ(in.flushLength(), c.flushLength);
  EXPECT_EQ(in.outputIndex(), -1);
  // At whole positions the kernel passes the sample through.
  const int32_t perSample = static_cast<int32_t>(1.0f / in.step());
  // Outputs can be compared with inputs directly when a whole number of them falls on each input
  // sample. Steps 1 and 0.5 give 1 and 2; steps above 1 truncate to 0 and skip the comparison.
  if (perSample >= 1 && in.step() * perSample == 1.0f) {
    for (int32_t m = 0; m < n; m += perSample)
      EXPECT_EQ(out[m], x[(c.priming + m) / perSample]) << m;
  }

  ASSERT_EQ(engine.DoBlock(c.block, x.data() + c.block, &n, out.data()), S::kOk);
  EXPECT_EQ(n, c.secondOutputs);
  if (perSample >= 1 && in.step() * perSample == 1.0f) {
    // The second block resumes at the instant after the first block's last output. For 8000 to
    // 16000 that is (12 + 174) / 2 = 93, a sample of the first block, so this also proves that
    // history was kept.
    const int32_t firstInput = (c.priming + c.firstOutputs) / perSample;
    for (int32_t m = 0; m < n; m += perSample) EXPECT_EQ(out[m], x[firstInput + m / perSample]);
  }

  // A count of zero with no input is the flush: it ends the stream and gives the outputs still
  // held back.
  ASSERT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kOk);
  EXPECT_EQ(n, c.flushOutputs);
  // The flush puts the priming count back to its value before a stream, yet the configuration
  // stays, so another stream can follow without Initialize.
  EXPECT_EQ(in.primingCount(), -1);
  EXPECT_TRUE(in.initialised());
  if (c.in == c.out) {
    // The flush yields the block's last seven samples, then the zeros after them.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], x[2 * c.block - 7 + i]);
    // The instants past the end see samples beyond the input as zeros. A tiny bound stands in for
    // equality, so a rounding residue is accepted.
    for (int i = 7; i < n; ++i) EXPECT_LT(std::fabs(out[i]), 1e-15f);
  }
}

// Block size is 100 throughout. The step is in / out, and priming times step is the first instant:
// 12 * 0.5 = 6 when doubling, 1 * 6 = 6 at six to one.
const FirstBlocksCase kFirstBlocksCases[] = {
    {"Unit", 44100, 44100, 100, 6, 87, -7.0f, 13, 100, 14},
    {"Double", 8000, 16000, 100, 12, 174, -7.0f, 13, 200, 28},
    {"Down48kTo44k1", 48000, 44100, 100, 6, 80, -6.3945541f, 13, 92, 13},
    {"Down48kTo8k", 48000, 8000, 100, 1, 15, -4.0f, 8, 17, 2},
};

INSTANTIATE_TEST_SUITE_P(Engine, FirstBlocks, ::testing::ValuesIn(kFirstBlocksCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(RejectedBlocks, ResetTheEngineAndRestartTheStream) {
  // The first 100 samples prime an engine and the last 100 start the stream after a rejection.
  // Because they differ, leftovers of the old stream would show in the outputs.
  const std::vector<float> x = GridNoise(300, 3);
  CResampleEngine fresh;
  ASSERT_EQ(fresh.Initialize(48000, 44100, 0, 0, 1024), S::kOk);
  std::vector<float> expected(200);
  int32_t expectedCount = 0;
  // What an untouched engine gives for the last 100 samples; each case below has to match it
  // exactly.
  ASSERT_EQ(fresh.DoBlock(100, x.data() + 200, &expectedCount, expected.data()), S::kOk);

  struct Case {
    const char* what;
    // Whether a valid block runs before the rejected one, so that there is a stream to throw away.
    bool primeFirst;
    int32_t count;
    const float* samples;
  };
  const Case cases[] = {
      {"first block of 13", false, 13, x.data()},     {"flush before any block", false, 0, nullptr},
      {"short block mid-stream", true, 13, x.data()}, {"negative count", true, -5, x.data()},
      {"negative count first", false, -1, x.data()},
  };
  // Each case gets its own engine, so no state passes from one rejection to the next.
  for (const Case& c : cases) {
    CResampleEngine engine;
    CResampleEngineProbe in(engine);
    ASSERT_EQ(engine.Initialize(48000, 44100, 0, 0, 1024), S::kOk);
    std::vector<float> out(200);
    int32_t n = -1;
    if (c.primeFirst) {
      ASSERT_EQ(engine.DoBlock(100, x.data(), &n, out.data()), S::kOk);
    }
    // After a priming block n holds that block's count; the reset value shows that the rejected
    // call itself writes the zero.
    n = -1;
    EXPECT_EQ(engine.DoBlock(c.count, c.samples, &n, out.data()), S::kBlockRejected) << c.what;
    EXPECT_EQ(n, 0) << c.what;
    EXPECT_TRUE(in.initialised()) << c.what;
    EXPECT_EQ(in.primingCount(), -1) << c.what;
    // A primed engine had a carry of about -6.39 here, so zero shows that the rejection dropped
    // the stream.
    EXPECT_EQ(in.carry(), 0.0f) << c.what;
    // The next block starts a new stream.
    ASSERT_EQ(engine.DoBlock(100, x.data() + 200, &n, out.data()), S::kOk) << c.what;
    ASSERT_EQ(n, expectedCount) << c.what;
    for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], expected[i]) << c.what;
  }
}

// A flush needs a stream in progress. The first one ends the stream, so the second is refused just
// like a flush before any block.
TEST(RejectedBlocks, SecondFlushIsRefused) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(44100, 44100, 0, 0, 100), S::kOk);
  const std::vector<float> x = GridNoise(100, 5);
  std::vector<float> out(200);
  int32_t n = -1;
  ASSERT_EQ(engine.DoBlock(100, x.data(), &n, out.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kOk);
  EXPECT_EQ(n, 14);
  EXPECT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kBlockRejected);
  EXPECT_EQ(n, 0);
}

// A missing buffer is a bad argument, not a rejected block: the stream must survive it. The
// reference engine gets the same valid calls without the bad ones, and both must then agree.
TEST(RejectedBlocks, MissingBuffersChangeNothing) {
  const std::vector<float> x = GridNoise(300, 9);
  CResampleEngine reference, engine;
  ASSERT_EQ(reference.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  std::vector<float> a(400), b(400);
  int32_t na = 0, nb = 0;
  ASSERT_EQ(reference.DoBlock(150, x.data(), &na, a.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(150, x.data(), &nb, b.data()), S::kOk);
  // The count pointer is valid here, so the failed call still reports zero outputs through it.
  EXPECT_EQ(engine.DoBlock(150, x.data() + 150, &nb, nullptr), S::kBadArgument);
  EXPECT_EQ(nb, 0);
  EXPECT_EQ(engine.DoBlock(150, x.data() + 150, nullptr, b.data()), S::kBadArgument);
  // A null input is accepted with a count of zero, as the flush; with 150 samples announced it is
  // an error.
  EXPECT_EQ(engine.DoBlock(150, nullptr, &nb, b.data()), S::kBadArgument);
  // This block depends on the carry and history of the first one, so any change made by the three
  // failed calls would appear as a difference.
  ASSERT_EQ(reference.DoBlock(150, x.data() + 150, &na, a.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(150, x.data() + 150, &nb, b.data()), S::kOk);
  ASSERT_EQ(na, nb);
  for (int i = 0; i < na; ++i) EXPECT_EQ(a[i], b[i]);
}

// ---------------------------------------------------------------------------

struct RatePair {
  const char* name;
  int32_t in, out;
  bool exactStep;  // step is a binary fraction: every position is exact
};

const RatePair kRatePairs[] = {
    {"Up44k1To48k", 44100, 48000, false},
    {"Down48kTo44k1", 48000, 44100, false},
    {"Double", 8000, 16000, true},
    {"Quadruple", 11025, 44100, true},
    {"SixToOne", 48000, 8000, true},
    {"Unit", 44100, 44100, true},
    {"Down96kTo44k1", 96000, 44100, false},
    {"Up22k05To96k", 22050, 96000, false},
    {"Odd", 7, 3, false},
};

class BlockSplit : public ::testing::TestWithParam<RatePair> {};

// The same signal goes through once as a single block and once in irregular pieces. Equal lengths
// show that no output is lost or doubled at a block edge; the samples are then compared within a
// tolerance.
TEST_P(BlockSplit, IrregularBlocksAgreeWithOneBlock) {
  const RatePair& p = GetParam();
  const int kLength = 20000;
  const std::vector<float> signal = SmoothNoise(kLength, 2024);
  CResampleEngine whole, split;
  ASSERT_EQ(whole.Initialize(p.in, p.out, 0, 0, kLength), S::kOk);
  ASSERT_EQ(split.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult a = Stream(whole, signal, {kLength}, 14);
  const StreamResult b = Stream(split, signal, IrregularBlocks(kLength), 14);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  // Single-precision positions: near sample n a position is off by up to about
  // n * 2^-24 in the long block, and the carried position drifts by as much
  // over the stream; the slope of the signal turns that into amplitude (the
  // interpolant may be up to twice as steep as the largest sample step).
  double slope = 0.0;
  // The largest step between neighbouring samples, which converts an error in position into one in
  // amplitude.
  for (int i = 1; i < kLength; ++i) slope = std::fmax(slope, std::fabs(signal[i] - signal[i - 1]));
  const double tolerance =
      p.exactStep ? 0.0 : 2.0 * slope * 2.0 * kLength * std::ldexp(1.0, -24) + 1e-6;
  // Keeping the worst difference gives one verdict for the whole stream. The tolerance is about
  // 0.0048 times the slope plus 1e-6 for inexact steps, and zero for exact ones.
  double worst = 0.0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const double d = std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]);
    if (d > worst) worst = d;
  }
  EXPECT_LE(worst, tolerance);
}

// Three runs must match bit for bit: a new engine, the same engine after Reset, and a twin that
// first held another configuration.
TEST_P(BlockSplit, ResetAndTwinRepeatTheBits) {
  const RatePair& p = GetParam();
  const std::vector<float> signal = SmoothNoise(12000, 77);
  const std::vector<int> sizes = IrregularBlocks(12000);
  CResampleEngine engine, twin;
  ASSERT_EQ(engine.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult first = Stream(engine, signal, sizes, 14);
  // The flush has reset the engine; an explicit Reset mid-stream must too.
  std::vector<float> out(engine.GetMaximumNofOutputSamples(700));
  int32_t n = 0;
  // Leaves a stream unfinished, with samples and a position in the engine, so that Reset has
  // something to clear.
  ASSERT_EQ(engine.DoBlock(700, signal.data(), &n, out.data()), S::kOk);
  ASSERT_EQ(engine.Reset(), S::kOk);
  const StreamResult again = Stream(engine, signal, sizes, 14);
  // Another configuration first: Initialize replaces all of it.
  ASSERT_EQ(twin.Initialize(96000, 8000, 0, 0, 100), S::kOk);
  ASSERT_EQ(twin.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult other = Stream(twin, signal, sizes, 14);
  ASSERT_EQ(first.counts, again.counts);
  ASSERT_EQ(first.counts, other.counts);
  // Comparing bytes is stricter than comparing values, since it tells -0 from 0. The equal counts
  // checked above make the length valid for both buffers.
  EXPECT_EQ(0, std::memcmp(first.samples.data(), again.samples.data(), 4 * first.samples.size()));
  EXPECT_EQ(0, std::memcmp(first.samples.data(), other.samples.data(), 4 * first.samples.size()));
}

INSTANTIATE_TEST_SUITE_P(Engine, BlockSplit, ::testing::ValuesIn(kRatePairs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct StartCase {
  int32_t in, out;
  // Input position of output 0. In these cases it is the first multiple of the step not below 6:
  // at 7 to 3, 2 * 7/3 = 4.67 is too early, so 3 * 7/3 = 7.
  double start;
};

TEST(StreamStart, OutputZeroStandsForThePrimingInstant) {
  const StartCase cases[] = {
      {44100, 44100, 6.0},
      {8000, 16000, 6.0},
      {48000, 44100, static_cast<float>(6.0 * static_cast<double>(48000.0f / 44100.0f))},
      {48000, 8000, 6.0},
      {44100, 48000, static_cast<float>(7.0 * static_cast<double>(44100.0f / 48000.0f))},
      {7, 3, static_cast<float>(3.0 * static_cast<double>(7.0f / 3.0f))},
  };
  // One cycle per 100 input samples, slow enough for the interpolated value to be compared with
  // the true sine.
  const double w = 2.0 * 3.141592653589793 * 0.01;
  for (const StartCase& c : cases) {
    CResampleEngine engine;
    ASSERT_EQ(engine.Initialize(c.in, c.out, 0, 0, 2000), S::kOk);
    EXPECT_EQ(engine.GetStreamStartInstant(), c.start) << c.in << " " << c.out;
    // A slow sine lands where the instant says: output m at start + m * ratio.
    std::vector<float> x(2000), y(engine.GetMaximumNofOutputSamples(2000));
    for (int i = 0; i < 2000; ++i) x[i] = static_cast<float>(std::sin(w * i));
    int32_t n = 0;
    ASSERT_EQ(engine.DoBlock(2000, x.data(), &n, y.data()), S::kOk);
    ASSERT_GT(n, 10);
    const double ratio = static_cast<double>(c.in) / c.out;
    // The stride samples the whole block with at most about fifty checks: 1987 outputs give a
    // stride of 40.
    for (int m = 0; m < n; m += 1 + n / 50)
      EXPECT_NEAR(y[m], std::sin(w * (c.start + m * ratio)), 2e-4) << c.in << " " << m;
  }
}

// ---------------------------------------------------------------------------

}  // namespace
