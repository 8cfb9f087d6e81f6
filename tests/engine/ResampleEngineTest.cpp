// Configuration, count rules and the initialised state of the engine.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "Status.h"

namespace {

namespace S = VQStatus;

// One question to a count method and its answer. The answer may also be a status code, because
// both methods return counts and errors through the same integer.
struct CountQuery {
  int32_t argument;
  int32_t expected;
};

struct ConfigCase {
  const char* name;
  int32_t in, out, mode, reserved, maxBlock;
  int32_t status;
  float step;  // checked when the configuration succeeds
  // Arguments here are numbers of wanted outputs. At 48000 to 44100, 100 outputs span 108.8 input
  // samples, hence 109; zero outputs still give the shortest block, 14.
  std::vector<CountQuery> minimumInput;
  // Arguments here are input block lengths; a length below the shortest block, such as 13, is
  // answered with an error.
  std::vector<CountQuery> maximumOutput;
};

class Configuration : public ::testing::TestWithParam<ConfigCase> {};

// One body serves both outcomes. A refused configuration must leave an engine that turns down each
// call made here; an accepted one must show the expected step and counts.
TEST_P(Configuration, StatusStepAndCounts) {
  const ConfigCase& c = GetParam();
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, c.reserved, c.maxBlock), c.status);
  if (c.status != S::kOk) {
    EXPECT_FALSE(in.initialised());
    EXPECT_EQ(engine.GetMinimumNofInputSamples(0), S::kNotInitialised);
    EXPECT_EQ(engine.GetMaximumNofOutputSamples(1024), S::kNotInitialised);
    EXPECT_EQ(engine.Reset(), S::kNotInitialised);
    float out[16];
    // A nonzero start shows that DoBlock clears the count even when it refuses to run.
    int32_t n = 99;
    EXPECT_EQ(engine.DoBlock(0, nullptr, &n, out), S::kNotInitialised);
    EXPECT_EQ(n, 0);
    // The step and count checks below hold for an initialised engine, so a refused configuration
    // stops here.
    return;
  }
  EXPECT_TRUE(in.initialised());
  EXPECT_EQ(in.step(), c.step);
  // The accepted configurations all use mode 0, where no front end changes the rate, so the
  // working and nominal steps agree and the rate factor is 1.
  EXPECT_EQ(in.nominalStep(), c.step);
  EXPECT_EQ(in.rateFactor(), 1.0f);
  for (const CountQuery& q : c.minimumInput)
    EXPECT_EQ(engine.GetMinimumNofInputSamples(q.argument), q.expected) << q.argument;
  for (const CountQuery& q : c.maximumOutput)
    EXPECT_EQ(engine.GetMaximumNofOutputSamples(q.argument), q.expected) << q.argument;
}

// The extreme rates probe the count arithmetic. INT32_MAX as a float rounds up to 2147483648, so
// at that step even one output needs more input than an int32_t can hold. With the rates swapped,
// a block of 14 could give too many outputs, and Initialize itself refuses.
const ConfigCase kConfigCases[] = {
    {"Down48kTo44k1",
     48000,
     44100,
     0,
     0,
     1024,
     S::kOk,
     48000.0f / 44100.0f,
     {{0, 14}, {100, 109}, {-1, S::kBadArgument}},
     {{1024, 942}, {13, S::kBadArgument}}},
    {"Up8kTo16k", 8000, 16000, 0, 0, 100, S::kOk, 0.5f, {{40, 21}, {0, 14}}, {{100, 203}}},
    {"UnitShortestBlock",
     44100,
     44100,
     0,
     0,
     14,
     S::kOk,
     1.0f,
     {{0, 14}},
     {{14, 16}, {13, S::kBadArgument}, {-5, S::kBadArgument}}},
    {"Down48kTo8k", 48000, 8000, 0, 0, 512, S::kOk, 6.0f, {{3, 19}, {0, 14}}, {{512, 86}}},
    // The count rules saturate rather than wrap: a count that does not fit is refused.
    {"HugeStep",
     INT32_MAX,
     1,
     0,
     0,
     1024,
     S::kOk,
     2147483648.0f,
     {{0, 14}, {1, S::kBadArgument}},
     {{1024, 1}, {INT32_MAX, 2}}},
    {"LargestBlockBelowShortest", 44100, 44100, 0, 0, 13, S::kBadArgument, 0, {}, {}},
    {"TinyStepCountsOverflow", 1, INT32_MAX, 0, 0, 14, S::kBadArgument, 0, {}, {}},
    {"ZeroInputRate", 0, 44100, 0, 0, 1024, S::kBadArgument, 0, {}, {}},
    {"ZeroOutputRate", 44100, 0, 0, 0, 1024, S::kBadArgument, 0, {}, {}},
    {"NegativeRate", -44100, 48000, 0, 0, 1024, S::kBadArgument, 0, {}, {}},
    {"ModeFour", 44100, 48000, 4, 0, 1024, S::kBadArgument, 0, {}, {}},
    {"ModeMinusOne", 44100, 48000, -1, 0, 1024, S::kBadArgument, 0, {}, {}},
    {"ReservedOne", 44100, 48000, 0, 1, 1024, S::kBadArgument, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Engine, Configuration, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineLifecycle, EverythingButTheKernelRefusesBeforeInitialize) {
  CResampleEngine engine;
  EXPECT_EQ(engine.GetMinimumNofInputSamples(0), S::kNotInitialised);
  EXPECT_EQ(engine.GetMaximumNofOutputSamples(100), S::kNotInitialised);
  EXPECT_EQ(engine.Reset(), S::kNotInitialised);
  // This method returns a double and has no status, so a negative instant is how it reports an
  // engine that is not ready.
  EXPECT_LT(engine.GetStreamStartInstant(), 0.0);
  // Real buffers and a valid length leave the missing Initialize as the sole cause of the refusal.
  std::vector<float> in(100, 1.0f), out(200);
  int32_t n = 77;
  EXPECT_EQ(engine.DoBlock(100, in.data(), &n, out.data()), S::kNotInitialised);
  EXPECT_EQ(n, 0);
}

// A failed Initialize does not fall back to the earlier configuration: the engine becomes unusable
// until a later call succeeds.
TEST(EngineLifecycle, FailedInitializeAfterSuccessLeavesEngineNotInitialised) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  // The rates are checked before the largest block; both failures un-initialise.
  EXPECT_EQ(engine.Initialize(44100, 48000, 0, 0, 10), S::kBadArgument);
  EXPECT_EQ(engine.Reset(), S::kNotInitialised);
  // Makes the engine valid again, so that the second failure, a mode outside 0 to 3, also starts
  // from a working state.
  ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), S::kOk);
  EXPECT_EQ(engine.Initialize(44100, 48000, 7, 0, 1024), S::kBadArgument);
  EXPECT_EQ(engine.GetMinimumNofInputSamples(0), S::kNotInitialised);
}

TEST(EngineLifecycle, ResetClearsTheStream) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  ASSERT_EQ(engine.Initialize(48000, 44100, 0, 0, 1024), S::kOk);
  std::vector<float> block(100);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<float>(i % 7) - 3.0f;
  std::vector<float> out(engine.GetMaximumNofOutputSamples(100));
  int32_t n = 0;
  ASSERT_EQ(engine.DoBlock(100, block.data(), &n, out.data()), S::kOk);
  // These two checks show that the block left state behind; without them the checks after Reset
  // could pass on an engine that never changed.
  ASSERT_GE(in.primingCount(), 0);
  ASSERT_NE(in.carry(), 0.0f);
  ASSERT_EQ(engine.Reset(), S::kOk);
  EXPECT_TRUE(in.initialised());
  EXPECT_EQ(in.primingCount(), -1);
  EXPECT_EQ(in.carry(), 0.0f);
  EXPECT_EQ(in.outputIndex(), -1);
  // The stored samples must go as well as the counters, since the block put nonzero values through
  // the engine.
  for (int i = 0; i < CResampleEngine::kHistory; ++i) EXPECT_EQ(in.history()[i], 0.0f);
}

// Traces 48000 to 32000 through each mode. The passband edge is 0.8 of the output Nyquist
// frequency, 0.8 * 16000 = 12800, and 12800 / 24000 gives the cutoff 0.533.
TEST(EngineFrequencies, ComputedInEveryMode) {
  // 0.533 of the input Nyquist frequency needs no octave stage; only the
  // modes with a front end use the lowpass stage.
  const bool lowpass[] = {false, true, true, true};
  for (int32_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    CResampleEngine engine;
    CResampleEngineProbe in(engine);
    ASSERT_EQ(engine.Initialize(48000, 32000, mode, 0, 1024), S::kOk);
    EXPECT_EQ(in.inputNyquist(), 24000.0f);
    EXPECT_EQ(in.outputNyquist(), 16000.0f);
    EXPECT_EQ(in.passbandEdge(), 12800.0f);
    EXPECT_EQ(in.normalisedCutoff(), 0.53333336f);
    // With no octave stage the working rate is the input rate, so this cutoff equals the
    // normalised one and the rate factor stays 1.
    EXPECT_EQ(in.workingCutoff(), 0.53333336f);
    EXPECT_EQ(in.rateFactor(), 1.0f);
    EXPECT_FALSE(in.useChain());
    // Mode 0 reports the same frequencies as the others but neither selects nor holds a lowpass
    // stage.
    EXPECT_EQ(in.useLowpass(), lowpass[mode]);
    EXPECT_EQ(in.hasLowpass(), lowpass[mode]);
  }
}

}  // namespace
