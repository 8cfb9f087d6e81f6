// NaN and infinite input samples poison only the outputs whose kernel window
// and stage filters reach them: once the bad samples have left every stage's
// history, the stream carries on with exactly the bits of a clean stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"

namespace {

using namespace stream_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

struct PoisonCase {
  const char* name;
  int32_t in, out, mode, maxBlock;
  float bad[3];  // written in turn over the poisoned run
  int32_t at, width;
};

class Poison : public ::testing::TestWithParam<PoisonCase> {};

// How far, in input samples, the stages and the kernel reach to either side
// of an output's instant.
double Reach(CResampleEngine& engine) {
  CResampleEngineProbe in(engine);
  double reach = CResampleEngine::kTaps / in.rateFactor();
  if (in.useLowpass()) reach += 61.0 / in.rateFactor();
  for (int i = 0; i < in.nofUpStages(); ++i) reach += 25.0;
  for (int i = 0; i < in.nofDownStages(); ++i) reach += 49.0 * (1 << i);
  return reach;
}

TEST_P(Poison, StreamReturnsToTheCleanBits) {
  const PoisonCase& c = GetParam();
  const int kLength = 40000;
  const std::vector<float> clean = SmoothNoise(kLength, 23);
  std::vector<float> bad = clean;
  for (int i = 0; i < c.width; ++i) bad[c.at + i] = c.bad[i % 3];

  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, c.maxBlock), VQStatus::kOk);
  const int32_t shortest = engine.GetMinimumNofInputSamples(0);
  const double start = engine.GetStreamStartInstant();
  const double ratio = static_cast<double>(c.in) / c.out;
  const double reach = Reach(engine) + 2.0 * ratio + 2.0;
  const std::vector<int> blocks =
      c.mode == 0 ? IrregularBlocks(kLength) : RandomBlocks(kLength, shortest, c.maxBlock, 7);
  const StreamResult a = Stream(engine, clean, blocks, c.maxBlock);
  const StreamResult b = Stream(engine, bad, blocks, c.maxBlock);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  ASSERT_EQ(a.counts, b.counts);

  int64_t first = -1, last = -1, nonFinite = 0;
  for (size_t m = 0; m < a.samples.size(); ++m) {
    if (!std::isfinite(b.samples[m])) ++nonFinite;
    if (Bits(a.samples[m]) == Bits(b.samples[m])) continue;
    if (first < 0) first = static_cast<int64_t>(m);
    last = static_cast<int64_t>(m);
  }
  ASSERT_GE(first, 0) << "the bad samples changed nothing";
  EXPECT_GT(nonFinite, 0);
  // Every output that differs stands for an instant within reach of the bad run.
  EXPECT_GE(start + first * ratio, c.at - reach) << "first output that differs: " << first;
  EXPECT_LE(start + last * ratio, c.at + c.width + reach) << "last output that differs: " << last;
  EXPECT_LT(last, static_cast<int64_t>(a.samples.size()) - 1000) << "the stream never recovered";
}

const PoisonCase kPoisonCases[] = {
    {"KernelOnlyNaN", 44100, 44100, 0, 4096, {kNaN, kNaN, kNaN}, 10000, 1},
    {"KernelOnlyInfinities", 48000, 44100, 0, 4096, {kInf, -kInf, kInf}, 12345, 5},
    {"OneUpNaN", 44100, 48000, 3, 1024, {kNaN, kNaN, kNaN}, 10000, 1},
    {"OneUpInfinity", 44100, 48000, 3, 1024, {kInf, kInf, kInf}, 17001, 3},
    {"LowpassOnlyMixed", 48000, 32000, 3, 1024, {kInf, -kInf, kNaN}, 9000, 40},
    {"TwoDownNaN", 48000, 8000, 3, 1024, {kNaN, kNaN, kNaN}, 20000, 2},
    {"TwoDownInfinities", 48000, 8000, 3, 1024, {-kInf, kInf, -kInf}, 20001, 7},
    {"ThreeUpNaN", 8000, 48000, 3, 1024, {kNaN, kInf, kNaN}, 15000, 1},
    {"UnitInfinity", 44100, 44100, 3, 777, {kInf, kInf, kInf}, 30000, 1},
};

INSTANTIATE_TEST_SUITE_P(Engine, Poison, ::testing::ValuesIn(kPoisonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Block-periodic blocks carry nothing: a poisoned block leaves the others as
// they were, and the next block is clean again.
TEST(PoisonBlockPeriodic, OnlyThePoisonedBlockChanges) {
  for (int32_t mode : {1, 2}) {
    const int kBlock = 1000, kBlocks = 6;
    const std::vector<float> clean = SmoothNoise(kBlock * kBlocks, 3);
    std::vector<float> bad = clean;
    bad[2 * kBlock + 500] = kNaN;
    bad[2 * kBlock + 501] = kInf;
    CResampleEngine engine;
    ASSERT_EQ(engine.Initialize(44100, 48000, mode, 0, kBlock), VQStatus::kOk);
    const std::vector<int> blocks(kBlocks, kBlock);
    const StreamResult a = Stream(engine, clean, blocks, kBlock);
    const StreamResult b = Stream(engine, bad, blocks, kBlock);
    ASSERT_EQ(a.counts, b.counts);
    size_t at = 0;
    for (int k = 0; k < kBlocks; ++k) {
      bool same = true;
      for (int32_t j = 0; j < a.counts[k]; ++j)
        same = same && Bits(a.samples[at + j]) == Bits(b.samples[at + j]);
      EXPECT_EQ(same, k != 2) << "mode " << mode << " block " << k;
      at += a.counts[k];
    }
  }
}

}  // namespace
