// The pipeline against its stages run by hand: the same bits block by block,
// buffers sized from each stage's bound, counts and instants composed from
// the last stage back, and the blocks and counts it refuses.
#include "StagePipeline.h"

#include "DownSampleMultiPrecision.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"
#include "StageRunner.h"
#include "Status.h"
#include "UpDownSampleChain.h"
#include "UpSampleMultiPrecision.h"
#include "nspDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace S = VQStatus;

// The engine's front end in two shapes, and a longer list of single stages.
struct Stages {
  CUpDownSampleChain chain;
  CDownSampleMultiPrecision decimator;
  CUpSampleMultiPrecision interpolator;
  CLowpassFirFilter lowpass;
  std::vector<IFilterStage*> order;
};

enum class Shape { ChainThenLowpass, LowpassAlone, InterpolatorDecimatorLowpass };

void Configure(Stages& s, Shape shape, int32_t streaming, int32_t maxBlock) {
  ASSERT_EQ(s.lowpass.Initialize(0.5f, streaming, 0), 0);
  switch (shape) {
    case Shape::ChainThenLowpass:
      ASSERT_EQ(s.chain.Initialize(streaming, 0, 0, 2, maxBlock), 0);
      s.order = {&s.chain, &s.lowpass};
      break;
    case Shape::LowpassAlone: s.order = {&s.lowpass}; break;
    case Shape::InterpolatorDecimatorLowpass:
      ASSERT_EQ(s.interpolator.Initialize(streaming, 0), 0);
      ASSERT_EQ(s.decimator.Initialize(streaming, 0), 0);
      s.order = {&s.interpolator, &s.decimator, &s.lowpass};
      break;
  }
}

int32_t BuildPipeline(CStagePipeline& pipeline, const Stages& s, int32_t maxBlock) {
  for (IFilterStage* stage : s.order) EXPECT_EQ(pipeline.Append(stage), S::kOk);
  return pipeline.Build(maxBlock);
}

struct ShapeCase {
  Shape shape;
  int32_t streaming;
};
const ShapeCase kShapes[] = {
    {Shape::ChainThenLowpass, 1},
    {Shape::ChainThenLowpass, 0},
    {Shape::LowpassAlone, 1},
    {Shape::LowpassAlone, 0},
    {Shape::InterpolatorDecimatorLowpass, 1},
};

TEST(StagePipeline, PassGivesTheBitsOfTheStagesRunInTurn) {
  const std::vector<int> blocks = {1024, 301, 777, 1024, 250, 999};
  const std::vector<float> x = StageReference::UniformNoise(4375, 21u);
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.shape) << ", " << c.streaming);
    Stages byHand, piped;
    Configure(byHand, c.shape, c.streaming, 1024);
    Configure(piped, c.shape, c.streaming, 1024);
    CStagePipeline pipeline;
    ASSERT_EQ(BuildPipeline(pipeline, piped, 1024), S::kOk);

    size_t at = 0;
    for (int n : blocks) {
      // The stages by hand, each into a buffer of its own bound.
      std::vector<float> in(x.begin() + at, x.begin() + at + n);
      for (IFilterStage* stage : byHand.order) {
        std::vector<float> out(stage->GetMaximumNofOutputSamples(static_cast<int32_t>(in.size())));
        int32_t count = 0;
        ASSERT_EQ(stage->DoBlock(static_cast<int32_t>(in.size()), in.data(), &count, out.data()),
                  0);
        out.resize(count);
        in = out;
      }
      const float* block = nullptr;
      int32_t count = -1;
      ASSERT_EQ(pipeline.PassBlock(n, x.data() + at, &block, &count), S::kOk) << n;
      ASSERT_EQ(count, static_cast<int32_t>(in.size())) << n;
      EXPECT_TRUE(StageRunner::SameBits(std::vector<float>(block, block + count), in)) << n;
      at += n;
    }
  }
}

TEST(StagePipeline, BuffersHoldWhatEachStageCanWrite) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.shape) << ", " << c.streaming);
    for (int32_t maxBlock : {0, 1, 1000, 4096}) {
      SCOPED_TRACE(maxBlock);
      Stages s;
      Configure(s, c.shape, c.streaming, maxBlock);
      CStagePipeline pipeline;
      ASSERT_EQ(BuildPipeline(pipeline, s, maxBlock), S::kOk);
      ASSERT_EQ(pipeline.GetNofStages(), static_cast<int32_t>(s.order.size()));
      int32_t input = maxBlock;
      for (int32_t i = 0; i < pipeline.GetNofStages(); ++i) {
        EXPECT_EQ(pipeline.GetStage(i), s.order[i]);
        int32_t bound = s.order[i]->GetMaximumNofOutputSamples(input);
        if (bound < 1) bound = 1;
        EXPECT_EQ(pipeline.GetBufferLength(i), bound) << "stage " << i;
        input = bound;
      }
    }
  }
}

TEST(StagePipeline, CountsComposeFromTheLastStageBack) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.shape) << ", " << c.streaming);
    Stages s;
    Configure(s, c.shape, c.streaming, 4096);
    CStagePipeline pipeline;
    ASSERT_EQ(BuildPipeline(pipeline, s, 4096), S::kOk);
    for (int32_t r : {0, 14, 100, 700}) {
      SCOPED_TRACE(r);
      const int32_t n = pipeline.ToInputCount(r);
      ASSERT_GT(n, 0);
      ASSERT_LE(n, 4096);
      // A first block of that many passes every stage and gives r samples.
      const std::vector<float> x = StageReference::UniformNoise(n, 3u);
      CStagePipeline fresh;
      Stages t;
      Configure(t, c.shape, c.streaming, 4096);
      ASSERT_EQ(BuildPipeline(fresh, t, 4096), S::kOk);
      const float* block = nullptr;
      int32_t count = 0;
      ASSERT_EQ(fresh.PassBlock(n, x.data(), &block, &count), S::kOk);
      EXPECT_GE(count, r);
    }
  }
}

TEST(StagePipeline, CountsIncludeEachStagesShortestBlock) {
  // The block-periodic lowpass counts 14 for 14 outputs but takes 61 or more.
  Stages s;
  Configure(s, Shape::LowpassAlone, 0, 1024);
  CStagePipeline pipeline;
  ASSERT_EQ(BuildPipeline(pipeline, s, 1024), S::kOk);
  EXPECT_EQ(s.lowpass.GetMinimumNofInputSamples(14), 14);
  EXPECT_EQ(pipeline.ToInputCount(14), 61);
  EXPECT_EQ(pipeline.ToInputCount(100), 100);
  // Behind two block-periodic decimators the chain counts from 61, not 14.
  Stages t;
  Configure(t, Shape::ChainThenLowpass, 0, 1024);
  CStagePipeline chained;
  ASSERT_EQ(BuildPipeline(chained, t, 1024), S::kOk);
  EXPECT_EQ(chained.ToInputCount(14), t.chain.GetMinimumNofInputSamples(61));
}

TEST(StagePipeline, InstantsComposeFromTheLastStageBack) {
  Stages s;
  Configure(s, Shape::InterpolatorDecimatorLowpass, 1, 1024);
  CStagePipeline pipeline;
  ASSERT_EQ(BuildPipeline(pipeline, s, 1024), S::kOk);
  for (double t : {0.0, 1.0, 100.25, 12345.5}) {
    // (2 (t + 30) + 25) / 2 + 12
    EXPECT_EQ(pipeline.ToInputInstant(t), (2.0 * (t + 30.0) + 25.0) / 2.0 + 12.0) << t;
  }
  CStagePipeline empty;
  EXPECT_EQ(empty.ToInputInstant(7.5), 7.5);
}

TEST(StagePipeline, RefusesWhatItCannotPass) {
  Stages s;
  Configure(s, Shape::ChainThenLowpass, 1, 500);
  CStagePipeline pipeline;
  const std::vector<float> x(501, 0.25f);
  const float* block = nullptr;
  int32_t count = 0;
  for (IFilterStage* stage : s.order) ASSERT_EQ(pipeline.Append(stage), S::kOk);
  // Listed but not built: nothing passes and nothing is counted.
  EXPECT_EQ(pipeline.PassBlock(300, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(pipeline.ToInputCount(1), S::kNotInitialised);
  ASSERT_EQ(pipeline.Build(500), S::kOk);
  EXPECT_EQ(pipeline.PassBlock(501, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(pipeline.PassBlock(-1, x.data(), &block, &count), S::kBlockRejected);
  // Too short for the second decimator: its -4 comes back as -2.
  EXPECT_EQ(pipeline.PassBlock(100, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(pipeline.PassBlock(500, x.data(), &block, &count), S::kOk);
  pipeline.Release();
  EXPECT_FALSE(pipeline.IsBuilt());
  EXPECT_EQ(pipeline.GetBufferLength(0), 0);
  EXPECT_EQ(pipeline.PassBlock(500, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(pipeline.ToInputCount(1), S::kNotInitialised);
}

TEST(StagePipeline, EmptyPassesItsInputThrough) {
  CStagePipeline pipeline;
  ASSERT_EQ(pipeline.Build(10), S::kOk);
  const std::vector<float> x(20, 1.0f);
  const float* block = nullptr;
  int32_t count = 0;
  // Without stages no buffer limits the block.
  EXPECT_EQ(pipeline.PassBlock(20, x.data(), &block, &count), S::kOk);
  EXPECT_EQ(block, x.data());
  EXPECT_EQ(count, 20);
  EXPECT_EQ(pipeline.PassBlock(-1, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(pipeline.ToInputCount(14), 14);
}

TEST(StagePipeline, ListHoldsAtMostItsStages) {
  CLowpassFirFilter stages[CStagePipeline::kMaxNofStages + 1];
  CStagePipeline pipeline;
  for (int32_t i = 0; i < CStagePipeline::kMaxNofStages; ++i)
    EXPECT_EQ(pipeline.Append(&stages[i]), S::kOk);
  EXPECT_EQ(pipeline.Append(&stages[CStagePipeline::kMaxNofStages]), S::kBuildFailed);
  EXPECT_EQ(pipeline.Append(nullptr), S::kBuildFailed);
  EXPECT_EQ(pipeline.GetNofStages(), CStagePipeline::kMaxNofStages);
  pipeline.Clear();
  EXPECT_EQ(pipeline.GetNofStages(), 0);
}

TEST(StagePipeline, FailedBuildKeepsNoBuffer) {
  Stages s;
  Configure(s, Shape::InterpolatorDecimatorLowpass, 1, 1024);
  const int baseline = nspLiveAllocations();
  int failures = 0;
  for (int k = 0; k < 10; ++k) {
    CStagePipeline pipeline;
    for (IFilterStage* stage : s.order) ASSERT_EQ(pipeline.Append(stage), S::kOk);
    nspFailAllocationAfter(k);
    const int32_t status = pipeline.Build(1024);
    nspFailAllocationAfter(-1);
    if (status == S::kOk) break;
    ++failures;
    EXPECT_EQ(status, S::kBuildFailed);
    EXPECT_FALSE(pipeline.IsBuilt());
    EXPECT_EQ(nspLiveAllocations(), baseline) << k;
  }
  // One failure for each of the three buffers.
  EXPECT_EQ(failures, 3);
}

}  // namespace
