// Block processing in the streaming kernel-only mode: priming, carried
// positions, history across block edges, the flush, rejected blocks, block
// size invariance, repeatability and the cross-platform output digest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineInspector.h"
#include "EngineStatus.h"
#include "ResampleEngine.h"

namespace {

namespace S = EngineStatus;

// Smooth noise from integer arithmetic and float + and * only, so the input
// bits are the same on every platform.
std::vector<float> SmoothNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  float y1 = 0.0f, y2 = 0.0f;
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float x = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) *
                    (1.0f / 8388608.0f);
    y1 = y1 + 0.05f * (x - y1);
    y2 = y2 + 0.05f * (y1 - y2);
    v[i] = 4.0f * y2;
  }
  return v;
}

std::vector<float> RandomBlock(int n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    v[i] = static_cast<float>((state >> 8) % 2001u) * 0.001f - 1.0f + 0.0005f;
  }
  return v;
}

const int kIrregular[] = {1024, 14, 2000, 15, 333, 100, 3001, 511, 64, 17, 29, 777, 2500, 48};

// Splits n samples into the irregular sizes, cycling, none shorter than 14.
std::vector<int> IrregularBlocks(int n) {
  std::vector<int> sizes;
  int used = 0;
  for (int i = 0; used < n; ++i) {
    int size = kIrregular[i % (sizeof kIrregular / sizeof kIrregular[0])];
    if (n - used - size < 14) size = n - used;
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

struct StreamResult {
  std::vector<float> samples;
  std::vector<int32_t> counts;  // per block, the flush last
};

constexpr uint32_t kGuardBits = 0x7fc01234u;

// Streams the signal in the given blocks and flushes. Every call's output must
// fit GetMaximumNofOutputSamples of its block (of the shortest block for the
// flush) and nothing may be written past the count it reports.
StreamResult Stream(CResampleEngine& engine, const std::vector<float>& signal,
                    const std::vector<int>& sizes) {
  StreamResult r;
  size_t at = 0;
  const int32_t shortest = engine.GetMinimumNofInputSamples(0);
  for (size_t b = 0; b <= sizes.size(); ++b) {
    const bool flush = b == sizes.size();
    const int32_t n = flush ? 0 : sizes[b];
    const int32_t room = engine.GetMaximumNofOutputSamples(flush ? shortest : n);
    EXPECT_GT(room, 0);
    if (room <= 0) return r;
    std::vector<float> out(room + 16);
    for (float& v : out) std::memcpy(&v, &kGuardBits, 4);
    int32_t produced = -1;
    const int32_t status = engine.DoBlock(n, flush ? nullptr : signal.data() + at, &produced,
                                          out.data());
    EXPECT_EQ(status, S::kOk) << "block " << b;
    EXPECT_LE(produced, room) << "block " << b;
    for (size_t i = produced; i < out.size(); ++i) {
      uint32_t bits;
      std::memcpy(&bits, &out[i], 4);
      EXPECT_EQ(bits, kGuardBits) << "written past the count in block " << b;
      if (bits != kGuardBits) break;
    }
    r.counts.push_back(produced);
    r.samples.insert(r.samples.end(), out.begin(), out.begin() + produced);
    at += n;
  }
  return r;
}

// ---------------------------------------------------------------------------

struct FirstBlocksCase {
  const char* name;
  int32_t in, out, block;
  int32_t priming;      // instants skipped
  int32_t firstOutputs;
  float carry;          // after the first block
  int32_t flushLength;
  int32_t secondOutputs;
  int32_t flushOutputs;
};

class FirstBlocks : public ::testing::TestWithParam<FirstBlocksCase> {};

TEST_P(FirstBlocks, PrimingCarryAndFlush) {
  const FirstBlocksCase& c = GetParam();
  CResampleEngine engine;
  CResampleEngineInspector in(engine);
  ASSERT_EQ(engine.Initialize(c.in, c.out, 0, 0, c.block), S::kOk);
  const std::vector<float> x = RandomBlock(2 * c.block, 11);
  std::vector<float> out(engine.GetMaximumNofOutputSamples(c.block));
  int32_t n = -1;

  ASSERT_EQ(engine.DoBlock(c.block, x.data(), &n, out.data()), S::kOk);
  EXPECT_EQ(in.primingCount(), c.priming);
  EXPECT_EQ(n, c.firstOutputs);
  EXPECT_EQ(in.carry(), c.carry);
  EXPECT_EQ(in.flushLength(), c.flushLength);
  EXPECT_EQ(in.outputIndex(), -1);
  // At whole positions the kernel passes the sample through.
  const int32_t perSample = static_cast<int32_t>(1.0f / in.step());
  if (perSample >= 1 && in.step() * perSample == 1.0f) {
    for (int32_t m = 0; m < n; m += perSample)
      EXPECT_EQ(out[m], x[(c.priming + m) / perSample]) << m;
  }

  ASSERT_EQ(engine.DoBlock(c.block, x.data() + c.block, &n, out.data()), S::kOk);
  EXPECT_EQ(n, c.secondOutputs);
  if (perSample >= 1 && in.step() * perSample == 1.0f) {
    const int32_t firstInput = (c.priming + c.firstOutputs) / perSample;
    for (int32_t m = 0; m < n; m += perSample) EXPECT_EQ(out[m], x[firstInput + m / perSample]);
  }

  ASSERT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kOk);
  EXPECT_EQ(n, c.flushOutputs);
  EXPECT_EQ(in.primingCount(), -1);
  EXPECT_TRUE(in.initialised());
  if (c.in == c.out) {
    // The flush yields the block's last seven samples, then the zeros after them.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], x[2 * c.block - 7 + i]);
    for (int i = 7; i < n; ++i) EXPECT_LT(std::fabs(out[i]), 1e-15f);
  }
}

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
  const std::vector<float> x = RandomBlock(300, 3);
  CResampleEngine fresh;
  ASSERT_EQ(fresh.Initialize(48000, 44100, 0, 0, 1024), S::kOk);
  std::vector<float> expected(200);
  int32_t expectedCount = 0;
  ASSERT_EQ(fresh.DoBlock(100, x.data() + 200, &expectedCount, expected.data()), S::kOk);

  struct Case {
    const char* what;
    bool primeFirst;
    int32_t count;
    const float* samples;
  };
  const Case cases[] = {
      {"first block of 13", false, 13, x.data()},
      {"flush before any block", false, 0, nullptr},
      {"short block mid-stream", true, 13, x.data()},
      {"negative count", true, -5, x.data()},
      {"negative count first", false, -1, x.data()},
  };
  for (const Case& c : cases) {
    CResampleEngine engine;
    CResampleEngineInspector in(engine);
    ASSERT_EQ(engine.Initialize(48000, 44100, 0, 0, 1024), S::kOk);
    std::vector<float> out(200);
    int32_t n = -1;
    if (c.primeFirst) {
      ASSERT_EQ(engine.DoBlock(100, x.data(), &n, out.data()), S::kOk);
    }
    n = -1;
    EXPECT_EQ(engine.DoBlock(c.count, c.samples, &n, out.data()), S::kBlockRejected) << c.what;
    EXPECT_EQ(n, 0) << c.what;
    EXPECT_TRUE(in.initialised()) << c.what;
    EXPECT_EQ(in.primingCount(), -1) << c.what;
    EXPECT_EQ(in.carry(), 0.0f) << c.what;
    // The next block starts a new stream.
    ASSERT_EQ(engine.DoBlock(100, x.data() + 200, &n, out.data()), S::kOk) << c.what;
    ASSERT_EQ(n, expectedCount) << c.what;
    for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], expected[i]) << c.what;
  }
}

TEST(RejectedBlocks, SecondFlushIsRefused) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(44100, 44100, 0, 0, 100), S::kOk);
  const std::vector<float> x = RandomBlock(100, 5);
  std::vector<float> out(200);
  int32_t n = -1;
  ASSERT_EQ(engine.DoBlock(100, x.data(), &n, out.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kOk);
  EXPECT_EQ(n, 14);
  EXPECT_EQ(engine.DoBlock(0, nullptr, &n, out.data()), S::kBlockRejected);
  EXPECT_EQ(n, 0);
}

TEST(RejectedBlocks, MissingBuffersChangeNothing) {
  const std::vector<float> x = RandomBlock(300, 9);
  CResampleEngine reference, engine;
  ASSERT_EQ(reference.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  std::vector<float> a(400), b(400);
  int32_t na = 0, nb = 0;
  ASSERT_EQ(reference.DoBlock(150, x.data(), &na, a.data()), S::kOk);
  ASSERT_EQ(engine.DoBlock(150, x.data(), &nb, b.data()), S::kOk);
  EXPECT_EQ(engine.DoBlock(150, x.data() + 150, &nb, nullptr), S::kBadArgument);
  EXPECT_EQ(nb, 0);
  EXPECT_EQ(engine.DoBlock(150, x.data() + 150, nullptr, b.data()), S::kBadArgument);
  EXPECT_EQ(engine.DoBlock(150, nullptr, &nb, b.data()), S::kBadArgument);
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
    {"Up44k1To48k", 44100, 48000, false},  {"Down48kTo44k1", 48000, 44100, false},
    {"Double", 8000, 16000, true},         {"Quadruple", 11025, 44100, true},
    {"SixToOne", 48000, 8000, true},       {"Unit", 44100, 44100, true},
    {"Down96kTo44k1", 96000, 44100, false}, {"Up22k05To96k", 22050, 96000, false},
    {"Odd", 7, 3, false},
};

class BlockSplit : public ::testing::TestWithParam<RatePair> {};

TEST_P(BlockSplit, IrregularBlocksAgreeWithOneBlock) {
  const RatePair& p = GetParam();
  const int kLength = 20000;
  const std::vector<float> signal = SmoothNoise(kLength, 2024);
  CResampleEngine whole, split;
  ASSERT_EQ(whole.Initialize(p.in, p.out, 0, 0, kLength), S::kOk);
  ASSERT_EQ(split.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult a = Stream(whole, signal, {kLength});
  const StreamResult b = Stream(split, signal, IrregularBlocks(kLength));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  // Single-precision positions: near sample n a position is off by up to about
  // n * 2^-24 in the long block, and the carried position drifts by as much
  // over the stream; the slope of the signal turns that into amplitude (the
  // interpolant may be up to twice as steep as the largest sample step).
  double slope = 0.0;
  for (int i = 1; i < kLength; ++i) slope = std::fmax(slope, std::fabs(signal[i] - signal[i - 1]));
  const double tolerance =
      p.exactStep ? 0.0 : 2.0 * slope * 2.0 * kLength * std::ldexp(1.0, -24) + 1e-6;
  double worst = 0.0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const double d = std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]);
    if (d > worst) worst = d;
  }
  EXPECT_LE(worst, tolerance);
}

TEST_P(BlockSplit, ResetAndTwinRepeatTheBits) {
  const RatePair& p = GetParam();
  const std::vector<float> signal = SmoothNoise(12000, 77);
  const std::vector<int> sizes = IrregularBlocks(12000);
  CResampleEngine engine, twin;
  ASSERT_EQ(engine.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult first = Stream(engine, signal, sizes);
  // The flush has reset the engine; an explicit Reset mid-stream must too.
  const StreamResult partial = Stream(engine, signal, {500, 700});
  ASSERT_EQ(engine.Reset(), S::kOk);
  const StreamResult again = Stream(engine, signal, sizes);
  // Another configuration first: Initialize replaces all of it.
  ASSERT_EQ(twin.Initialize(96000, 8000, 0, 0, 100), S::kOk);
  ASSERT_EQ(twin.Initialize(p.in, p.out, 0, 0, 4096), S::kOk);
  const StreamResult other = Stream(twin, signal, sizes);
  ASSERT_FALSE(partial.samples.empty());
  ASSERT_EQ(first.counts, again.counts);
  ASSERT_EQ(first.counts, other.counts);
  EXPECT_EQ(0, std::memcmp(first.samples.data(), again.samples.data(), 4 * first.samples.size()));
  EXPECT_EQ(0, std::memcmp(first.samples.data(), other.samples.data(), 4 * first.samples.size()));
}

INSTANTIATE_TEST_SUITE_P(Engine, BlockSplit, ::testing::ValuesIn(kRatePairs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

struct StartCase {
  int32_t in, out;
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
    for (int m = 0; m < n; m += 1 + n / 50)
      EXPECT_NEAR(y[m], std::sin(w * (c.start + m * ratio)), 2e-4) << c.in << " " << m;
  }
}

// ---------------------------------------------------------------------------

uint64_t Fnv1a(uint64_t h, const void* data, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// The output bits of every configuration, natively and on both Windows builds.
TEST(CrossPlatform, OutputDigest) {
  struct Config { int32_t in, out; };
  const Config configs[] = {{44100, 48000}, {48000, 44100}, {8000, 16000}, {48000, 8000},
                            {96000, 44100}, {22050, 96000}, {44100, 44100}, {7, 3},
                            {11025, 48000}, {192000, 44100}};
  const std::vector<float> signal = SmoothNoise(30000, 1);
  const std::vector<int> sizes = IrregularBlocks(30000);
  uint64_t h = 0xcbf29ce484222325ull;
  for (const Config& c : configs) {
    CResampleEngine engine;
    ASSERT_EQ(engine.Initialize(c.in, c.out, 0, 0, 4096), S::kOk);
    const StreamResult r = Stream(engine, signal, sizes);
    h = Fnv1a(h, r.counts.data(), 4 * r.counts.size());
    h = Fnv1a(h, r.samples.data(), 4 * r.samples.size());
  }
  EXPECT_EQ(h, 0x5018c4382b93d93cull) << std::hex << h;
}

}  // namespace
