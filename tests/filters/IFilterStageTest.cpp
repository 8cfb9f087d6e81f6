// Every stage held to the one contract it shares, through the contract alone:
// its counts against what its first block really does, its shortest block,
// its instants against where an impulse comes out, and its restart.
#include "IFilterStage.h"

#include "DownSampleMultiPrecision.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"
#include "StageRunner.h"
#include "UpDownSampleChain.h"
#include "UpDownSampleMultiPrecisionBase.h"
#include "UpSampleMultiPrecision.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Kind { Lowpass, Decimator, Interpolator, PassThrough, Chain };

struct Case {
  const char* name;
  Kind kind;
  int32_t streaming;
  int32_t up, down;  // chains only
  // GetMinimumNofInputSamples(r) is the fewest samples that yield r outputs.
  bool exactCount;
};

const Case kCases[] = {
    {"lowpass, periodic", Kind::Lowpass, 0, 0, 0, true},
    {"lowpass, streaming", Kind::Lowpass, 1, 0, 0, true},
    {"decimator, periodic", Kind::Decimator, 0, 0, 0, true},
    {"decimator, streaming", Kind::Decimator, 1, 0, 0, true},
    {"interpolator, periodic", Kind::Interpolator, 0, 0, 0, true},
    {"interpolator, streaming", Kind::Interpolator, 1, 0, 0, true},
    {"pass-through stage", Kind::PassThrough, 1, 0, 0, true},
    {"two decimators, periodic", Kind::Chain, 0, 0, 2, true},
    {"three decimators, streaming", Kind::Chain, 1, 0, 3, true},
    // An upward chain counts with a margin.
    {"two interpolators, streaming", Kind::Chain, 1, 2, 0, false},
    {"pass-through chain", Kind::Chain, 1, 0, 0, false},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

constexpr int32_t kMaxBlock = 4096;

std::unique_ptr<IFilterStage> Make(const Case& c) {
  switch (c.kind) {
    case Kind::Lowpass: {
      auto stage = std::make_unique<CLowpassFirFilter>();
      EXPECT_EQ(stage->Initialize(0.5f, c.streaming, 0), 0);
      return stage;
    }
    case Kind::Decimator:
    case Kind::Interpolator: {
      std::unique_ptr<CUpDownSampleMultiPrecisionBase> stage;
      if (c.kind == Kind::Decimator)
        stage = std::make_unique<CDownSampleMultiPrecision>();
      else
        stage = std::make_unique<CUpSampleMultiPrecision>();
      EXPECT_EQ(stage->Initialize(c.streaming, 0), 0);
      return stage;
    }
    case Kind::PassThrough: return std::make_unique<CUpDownSampleMultiPrecisionBase>();
    case Kind::Chain: {
      auto chain = std::make_unique<CUpDownSampleChain>();
      EXPECT_EQ(chain->Initialize(c.streaming, 0, c.up, c.down, kMaxBlock), 0);
      return chain;
    }
  }
  return nullptr;
}

// The count of one first block of n samples (-1 when refused), written into a
// buffer of GetMaximumNofOutputSamples(n) with a guard sample behind it.
int32_t FirstBlockCount(const Case& c, int32_t n, int32_t* status) {
  std::unique_ptr<IFilterStage> stage = Make(c);
  const std::vector<float> x = StageReference::UniformNoise(n, 5u);
  const int32_t room = stage->GetMaximumNofOutputSamples(n);
  std::vector<float> y(static_cast<size_t>(room) + 1, -7.0f);
  int32_t count = -1;
  *status = stage->DoBlock(n, x.data(), &count, y.data());
  if (*status == 0) {
    EXPECT_LE(count, room) << n;
  }
  EXPECT_EQ(y[room], -7.0f) << "written past the bound for " << n;
  return count;
}

class FilterStageContract : public testing::TestWithParam<Case> {};

TEST_P(FilterStageContract, FirstBlockCountsHold) {
  const Case& c = GetParam();
  const std::unique_ptr<IFilterStage> stage = Make(c);
  for (int32_t r : {0, 1, 2, 7, 100, 333}) {
    SCOPED_TRACE(r);
    const int32_t counted = stage->GetMinimumNofInputSamples(r);
    ASSERT_GE(counted, 0);
    const int32_t n = counted > stage->GetShortestBlock() ? counted : stage->GetShortestBlock();
    if (n > kMaxBlock) continue;
    int32_t status = -1;
    EXPECT_GE(FirstBlockCount(c, n, &status), r);
    EXPECT_EQ(status, 0);
    // One sample less is refused, or yields too few.
    if (c.exactCount && n > stage->GetShortestBlock() && r > 0) {
      EXPECT_LT(FirstBlockCount(c, n - 1, &status), r);
    }
  }
}

TEST_P(FilterStageContract, BlocksBelowTheShortestAreRefused) {
  const Case& c = GetParam();
  const int32_t shortest = Make(c)->GetShortestBlock();
  ASSERT_GE(shortest, 0);
  if (shortest == 0) return;
  int32_t status = 0;
  const int32_t count = FirstBlockCount(c, shortest - 1, &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(count, -1) << "nothing is stored for a refused block";
}

TEST_P(FilterStageContract, ImpulseComesOutAtTheInstantItStandsFor) {
  const Case& c = GetParam();
  if (!c.streaming) return;
  const std::unique_ptr<IFilterStage> stage = Make(c);
  // The first output past 100 that stands for a whole input sample.
  int32_t output = 100;
  while (stage->ToInputInstant(output) != std::floor(stage->ToInputInstant(output))) ++output;
  const auto at = static_cast<size_t>(stage->ToInputInstant(output));
  std::vector<float> x(2048, 0.0f);
  ASSERT_LT(at, x.size());
  x[at] = 1.0f;
  std::vector<float> y(static_cast<size_t>(stage->GetMaximumNofOutputSamples(2048)));
  int32_t count = 0;
  ASSERT_EQ(stage->DoBlock(2048, x.data(), &count, y.data()), 0);
  ASSERT_GT(count, output);
  int32_t peak = 0;
  for (int32_t i = 1; i < count; ++i)
    if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
  EXPECT_EQ(peak, output) << "input " << at;
}

TEST_P(FilterStageContract, RestartGivesTheBitsOfAFreshStage) {
  const Case& c = GetParam();
  const std::unique_ptr<IFilterStage> fresh = Make(c), used = Make(c);
  const std::vector<float> x = StageReference::UniformNoise(3000, 9u);
  auto run = [&](IFilterStage& stage, const std::vector<int>& blocks) {
    return StageRunner::Run([&](int32_t n, const float* in, int32_t* count,
                                float* out) { return stage.DoBlock(n, in, count, out); },
                            [&](int32_t n) { return stage.GetMaximumNofOutputSamples(n); }, x,
                            blocks)
        .output;
  };
  const std::vector<float> expected = run(*fresh, {1500, 1000});
  run(*used, {777, 1201});
  used->Restart();
  EXPECT_TRUE(StageRunner::SameBits(run(*used, {1500, 1000}), expected));
}

INSTANTIATE_TEST_SUITE_P(Stages, FilterStageContract, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(FilterStageContract, UnconfiguredStagesCountNothing) {
  CLowpassFirFilter lowpass;
  CDownSampleMultiPrecision decimator;
  CUpSampleMultiPrecision interpolator;
  CUpDownSampleChain chain;
  for (IFilterStage* stage :
       std::initializer_list<IFilterStage*>{&lowpass, &decimator, &interpolator, &chain}) {
    EXPECT_EQ(stage->GetMinimumNofInputSamples(10), -3);
    EXPECT_EQ(stage->GetMaximumNofOutputSamples(10), -3);
    EXPECT_EQ(stage->GetShortestBlock(), -3);
  }
}

TEST(FilterStageContract, TwoTimesCountsAtTheEndsOfTheRange) {
  CDownSampleMultiPrecision decimator;
  CUpSampleMultiPrecision interpolator;
  ASSERT_EQ(decimator.Initialize(1, 0), 0);
  ASSERT_EQ(interpolator.Initialize(1, 0), 0);
  EXPECT_EQ(decimator.GetMinimumNofInputSamples(-100), 50);
  EXPECT_EQ(decimator.GetMinimumNofInputSamples(INT32_MAX), INT32_MAX);
  EXPECT_EQ(decimator.GetMaximumNofOutputSamples(INT32_MAX), 1073741824);
  EXPECT_EQ(decimator.GetMaximumNofOutputSamples(-1), 0);
  EXPECT_EQ(interpolator.GetMinimumNofInputSamples(-100), 50);
  EXPECT_EQ(interpolator.GetMinimumNofInputSamples(INT32_MAX), 1073741824 + 25);
  EXPECT_EQ(interpolator.GetMaximumNofOutputSamples(1073741823), 2147483646);
  // A block whose outputs cannot be counted is refused; its bound saturates.
  EXPECT_EQ(interpolator.GetMaximumNofOutputSamples(1073741824), INT32_MAX);
  EXPECT_EQ(interpolator.GetMaximumNofOutputSamples(-1), 0);
}

}  // namespace
