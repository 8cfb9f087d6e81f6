/*
 * Drives chains of up to three halving or doubling stages through argument checks, count queries,
 * block limits and sample values. A chain is set up with a largest block length and then fed
 * blocks in stream order: in streaming mode history carries over between calls, in block-periodic
 * mode each block stands alone. Values are compared with double-precision cascades of the
 * reference filters. Two tests first ask a throwaway chain for its shortest usable block and size
 * the real one from the answer.
 */
#include "FirCoefficients.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"
#include "StageRunner.h"
#include "UpDownSampleChain.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

using StageRunner::Run;

// Initialize takes streaming first and these fields have it last, so they are passed by name. At
// most one of up and down is nonzero; both zero is the pass-through chain.
struct Shape {
  int32_t up, down, streaming;
};

// Upward chains need the doubled set: each interpolated output meets taps of one parity only,
// which would otherwise halve the gain. Doubling in float before widening loses nothing, as times
// two is exact in binary.
std::vector<double> FixedTaps(bool doubled) {
  CFirCoefficients c;
  EXPECT_EQ(c.LoadFixedLowpass(), 0);
  std::vector<double> h(c.GetNofTaps());
  for (int i = 0; i < c.GetNofTaps(); ++i) h[i] = doubled ? c.GetTaps()[i] * 2.0f : c.GetTaps()[i];
  return h;
}

StageRunner::Result RunChain(CUpDownSampleChain& chain, const std::vector<float>& x,
                             const std::vector<int>& blocks) {
  return Run([&](int32_t n, const float* in, int32_t* c,
                 float* out) { return chain.DoBlock(n, in, c, out); },
             [&](int32_t n) { return chain.GetMaximumNofOutputSamples(n); }, x, blocks);
}

int Largest(const std::vector<int>& blocks) {
  int m = 0;
  for (int n : blocks) m = n > m ? n : m;
  return m;
}

TEST(UpDownSampleChain, InitializeArguments) {
  struct Case {
    int32_t streaming, reserved, up, down, maxInput, status;
  };
  const Case cases[] = {
      {1, 0, 1, 0, 1024, 0},
      {0, 0, 0, 3, 1024, 0},
      {1, 0, 0, 0, 1024, 0},
      {0, 0, 3, 0, 0, 0},
      {2, 0, 1, 0, 1024, -1},
      {-1, 0, 0, 1, 1024, -1},
      {1, 1, 1, 0, 1024, -1},
      {1, 0, 1, 1, 1024, -1},
      {1, 0, -1, 0, 1024, -1},
      {1, 0, 0, -2, 1024, -1},
      {1, 0, 1, 0, -1, -1},
      // 2^22 * 1024 outputs cannot be counted in 32 bits.
      {1, 0, 22, 0, 1024, -1},
      {1, 0, 0, 40, 1024, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.streaming << " " << c.reserved << " " << c.up << " "
                                    << c.down << " " << c.maxInput);
    CUpDownSampleChain chain;
    EXPECT_EQ(chain.Initialize(c.streaming, c.reserved, c.up, c.down, c.maxInput), c.status);
    EXPECT_EQ(chain.IsInitialised(), c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(chain.GetMaximumNofOutputSamples(100), -3);
      EXPECT_EQ(chain.GetMinimumNofInputSamples(100), -3);
    }
    // Release has to tolerate a second call, a refused setup and, below, a chain that was never
    // set up.
    chain.Release();
    chain.Release();
  }
  CUpDownSampleChain never;
  never.Release();
}

// The upper bounds in the table fit n / 2^down + 2 going down, as 1024 / 8 + 2 = 130, and n * 2^up
// + 1 going up, as 100 * 4 + 1 = 401, capped at INT_MAX.
TEST(UpDownSampleChain, CountRules) {
  enum Query { Min, Max };
  struct Case {
    Shape shape;
    Query query;
    int32_t argument, expected;
  };
  // Upward minimums fit r / 2^(up - 1) + 51 rounded down, so r = 7 with two stages gives 3 + 51 =
  // 54. Streaming decimators are worked from the last stage back with max(50, 2r + 49): 74 outputs
  // need 197 samples, and 197 need 443. Block-periodic ones use max(50, 2r - 1), so 40 goes to 79,
  // 157 and 313.
  const Case cases[] = {
      {{0, 1, 1}, Max, 1000, 502},
      {{0, 1, 0}, Max, 7, 5},
      {{0, 2, 1}, Max, 1000, 252},
      {{0, 3, 0}, Max, 1024, 130},
      {{2, 0, 1}, Max, 100, 401},
      {{1, 0, 0}, Max, 1024, 2049},
      {{3, 0, 1}, Max, INT_MAX, INT_MAX},
      {{0, 0, 1}, Max, 100, 201},
      {{1, 0, 1}, Min, 0, 51},
      {{1, 0, 0}, Min, 74, 125},
      {{2, 0, 1}, Min, 7, 54},
      {{3, 0, 1}, Min, 100, 76},
      {{0, 0, 1}, Min, 33, 35},
      {{1, 0, 1}, Max, -1, -3},
      // Downward: the first block must pass every stage and yield the outputs.
      {{0, 1, 1}, Min, 0, 50},
      {{0, 1, 1}, Min, 37, 123},
      {{0, 2, 1}, Min, 0, 149},
      {{0, 2, 1}, Min, 74, 443},
      {{0, 3, 1}, Min, 0, 347},
      {{0, 1, 0}, Min, 0, 50},
      {{0, 1, 0}, Min, 30, 59},
      {{0, 2, 0}, Min, 0, 99},
      {{0, 2, 0}, Min, 25, 99},
      {{0, 3, 0}, Min, 40, 313},
      {{0, 2, 1}, Min, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "up " << c.shape.up << " down " << c.shape.down << " streaming "
                 << c.shape.streaming << (c.query == Min ? " min " : " max ") << c.argument);
    CUpDownSampleChain chain;
    EXPECT_EQ(chain.GetMaximumNofOutputSamples(10), -3);
    EXPECT_EQ(chain.GetMinimumNofInputSamples(10), -3);
    ASSERT_EQ(chain.Initialize(c.shape.streaming, 0, c.shape.up, c.shape.down, 1024), 0);
    const int32_t got = c.query == Min ? chain.GetMinimumNofInputSamples(c.argument)
                                       : chain.GetMaximumNofOutputSamples(c.argument);
    EXPECT_EQ(got, c.expected);
    chain.Release();
  }
}

TEST(UpDownSampleChain, BlocksAtTheLimits) {
  struct Case {
    Shape shape;
    std::vector<int> blocks;
    std::vector<int32_t> statuses, counts;  // count -1: not written
  };
  // With two streaming decimators, 148 samples leave ceil(98 / 2) = 49 for the second, which
  // refuses them with -4, while 149 leave 50, accepted although no output comes yet. The row 50,
  // 49, 60 shows that a refused block does not enter the stream: 110 accepted samples give 2 *
  // (110 - 25) = 170 outputs, 50 and then 120. A block above the maximum of 1024 gets -2.
  const Case cases[] = {
      {{0, 2, 1}, {148}, {-4}, {-1}},
      {{0, 2, 1}, {149, 200}, {0, 0}, {0, 50}},
      {{0, 2, 0}, {98}, {-4}, {-1}},
      {{0, 2, 0}, {99, 100}, {0, 0}, {25, 25}},
      {{0, 1, 1}, {124, 124, 124}, {0, 0, 0}, {37, 62, 62}},
      {{1, 0, 1}, {50, 49, 60}, {0, -4, 0}, {50, -1, 120}},
      {{2, 0, 0}, {50, 51}, {0, 0}, {200, 204}},
      {{0, 2, 1}, {149, 1025}, {0, -2}, {0, -1}},
      {{2, 0, 1}, {1024, 1025}, {0, -2}, {3946, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "up " << c.shape.up << " down " << c.shape.down << " streaming "
                 << c.shape.streaming << " first " << c.blocks[0]);
    CUpDownSampleChain chain;
    ASSERT_EQ(chain.Initialize(c.shape.streaming, 0, c.shape.up, c.shape.down, 1024), 0);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      const int n = c.blocks[b];
      const std::vector<float> x = StageReference::UniformNoise(n, 21u);
      std::vector<float> y(chain.GetMaximumNofOutputSamples(n > 1024 ? 1024 : n));
      int32_t count = -1;
      EXPECT_EQ(chain.DoBlock(n, x.data(), &count, y.data()), c.statuses[b]) << "block " << b;
      EXPECT_EQ(count, c.counts[b]) << "block " << b;
    }
  }

  CUpDownSampleChain none;
  int32_t count = -1;
  float x[64] = {}, y[64];
  EXPECT_EQ(none.DoBlock(64, x, &count, y), -3);
}

TEST(UpDownSampleChain, PassThroughCopies) {
  CUpDownSampleChain chain;
  ASSERT_EQ(chain.Initialize(1, 0, 0, 0, 500), 0);
  EXPECT_EQ(chain.GetMinimumNofInputSamples(0), 2);
  const std::vector<float> x = StageReference::UniformNoise(500, 1u);
  const StageRunner::Result r = RunChain(chain, x, {7, 493});
  EXPECT_EQ(r.counts, (std::vector<int32_t>{7, 493}));
  EXPECT_TRUE(StageRunner::SameBits(r.output, x));
}

// The downward rule is exact: a first block of GetMinimumNofInputSamples(r)
// passes and yields r outputs (and so does every later block of that size);
// one sample less does not. The upward rule only has to suffice.
TEST(UpDownSampleChain, MinimumInputIsWhatAFirstBlockNeeds) {
  for (int32_t k = 1; k <= 3; ++k) {
    for (int32_t streaming : {0, 1}) {
      for (bool down : {true, false}) {
        for (int32_t r : {0, 1, 14, 74, 333}) {
          SCOPED_TRACE(testing::Message() << "k " << k << " streaming " << streaming << " down "
                                          << down << " r " << r);
          const int32_t up = down ? 0 : k, dn = down ? k : 0;
          CUpDownSampleChain probe;
          // The minimum query does not depend on the configured maximum, so a chain set up for
          // blocks of 1 can supply the n the real chain is built with.
          ASSERT_EQ(probe.Initialize(streaming, 0, up, dn, 1), 0);
          const int32_t n = probe.GetMinimumNofInputSamples(r);
          const std::vector<float> x = StageReference::UniformNoise(4 * n, 9u);
          std::vector<float> y(probe.GetMaximumNofOutputSamples(n));

          CUpDownSampleChain chain;
          ASSERT_EQ(chain.Initialize(streaming, 0, up, dn, n), 0);
          for (int block = 0; block < 4; ++block) {
            int32_t count = -1;
            ASSERT_EQ(chain.DoBlock(n, x.data() + block * n, &count, y.data()), 0)
                << "block " << block;
            EXPECT_GE(count, r) << "block " << block;
          }
          if (down) {
            CUpDownSampleChain shorter;
            ASSERT_EQ(shorter.Initialize(streaming, 0, up, dn, n), 0);
            int32_t count = -1;
            const int32_t status = shorter.DoBlock(n - 1, x.data(), &count, y.data());
            // Either outcome shows the block was too short. With r = 0 only a refusal will do,
            // while with r = 74 and one streaming stage 196 samples pass but yield 73.
            EXPECT_TRUE(status != 0 || count < r) << "status " << status << " count " << count;
          }
        }
      }
    }
  }
}

// Two streaming decimators in front of a streaming lowpass: the first block of
// 443 samples is the shortest that gives the lowpass its 74 and so 14 outputs.
TEST(UpDownSampleChain, FirstBlockFeedsTheLowpassStage) {
  // 443 samples become ceil(393 / 2) = 197 and then ceil(147 / 2) = 74, while 442 become 196 and
  // then 73. The shorter block is still accepted by both objects and merely yields too few
  // outputs.
  for (int32_t n : {443, 442}) {
    SCOPED_TRACE(n);
    CUpDownSampleChain chain;
    CLowpassFirFilter lowpass;
    ASSERT_EQ(chain.Initialize(1, 0, 0, 2, 443), 0);
    ASSERT_EQ(lowpass.Initialize(0.53333336f, 1, 0), 0);
    ASSERT_EQ(chain.GetMinimumNofInputSamples(lowpass.GetMinimumNofInputSamples(14)), 443);
    const std::vector<float> x = StageReference::UniformNoise(n, 4u);
    std::vector<float> between(chain.GetMaximumNofOutputSamples(443)), out(between.size());
    int32_t c1 = -1, c2 = -1;
    ASSERT_EQ(chain.DoBlock(n, x.data(), &c1, between.data()), 0);
    ASSERT_EQ(lowpass.DoBlock(c1, between.data(), &c2, out.data()), 0);
    if (n == 443) {
      EXPECT_GE(c1, 74);
      EXPECT_GE(c2, 14);
    } else {
      EXPECT_LT(c1, 74);
      EXPECT_LT(c2, 14);
    }
    lowpass.Release();
    chain.Release();
  }
}

// One of up and down is zero, so their sum is the number of stages. Streaming callers pass the
// whole signal, block-periodic ones a single block, because there each block is its own period.
std::vector<double> Cascade(const Shape& s, const std::vector<float>& x) {
  std::vector<double> v = StageRunner::ToDouble(x);
  const int32_t k = s.up + s.down;
  const std::vector<double> h = FixedTaps(s.up != 0);
  for (int32_t i = 0; i < k; ++i) {
    if (s.down)
      v = s.streaming ? StageReference::StreamDecimate(h, v) : StageReference::CyclicDecimate(h, v);
    else
      v = s.streaming ? StageReference::StreamInterpolate(h, v)
                      : StageReference::CyclicInterpolate(h, v);
  }
  return v;
}

// Irregular later blocks, each long enough for every stage.
std::vector<int> Blocks(const Shape& s, int32_t firstBlock) {
  // Each decimator halves its block, so lengths scale with the stages: base 51 with three gives
  // 408, which reaches the third as about 102, still above 50. The base % 3 term breaks up the
  // even multiples, as in 64 * 4 + 1 = 257.
  const int32_t scale = s.down ? 1 << s.down : 1;
  std::vector<int> blocks = {firstBlock};
  for (int base : {51, 57, 64, 100, 333, 77, 53, 211}) blocks.push_back(base * scale + (base % 3));
  return blocks;
}

const Shape kShapes[] = {
    {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1},
    {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
};

TEST(UpDownSampleChain, MatchesCascadedReferences) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message()
                 << "up " << s.up << " down " << s.down << " streaming " << s.streaming);
    CUpDownSampleChain probe;
    ASSERT_EQ(probe.Initialize(s.streaming, 0, s.up, s.down, 1), 0);
    const std::vector<int> blocks = Blocks(s, probe.GetMinimumNofInputSamples(3) + 5);
    int total = 0;
    for (int n : blocks) total += n;
    const std::vector<float> x = StageReference::UniformNoise(total, 31u + s.up + 5 * s.down);
    // The allowed error is 4e-6 for each stage, because every stage adds its own float rounding.
    const double tolerance = 4e-6 * (s.up + s.down);

    if (s.streaming) {
      std::vector<float> whole;
      // The same stream runs once in irregular blocks and once as a single block. The first run is
      // held to the reference, the second to the exact bits of the first.
      for (const std::vector<int>& split : {blocks, std::vector<int>{total}}) {
        CUpDownSampleChain chain;
        ASSERT_EQ(chain.Initialize(1, 0, s.up, s.down, Largest(split)), 0);
        const StageRunner::Result r = RunChain(chain, x, split);
        if (whole.empty()) {
          whole = r.output;
          const std::vector<double> ref = Cascade(s, x);
          ASSERT_EQ(r.output.size(), ref.size());
          for (size_t m = 0; m < ref.size(); ++m) ASSERT_NEAR(r.output[m], ref[m], tolerance) << m;
        } else {
          EXPECT_TRUE(StageRunner::SameBits(whole, r.output))
              << "output depends on the block split";
        }
      }
    } else {
      CUpDownSampleChain chain;
      ASSERT_EQ(chain.Initialize(0, 0, s.up, s.down, Largest(blocks)), 0);
      const StageRunner::Result r = RunChain(chain, x, blocks);
      size_t at = 0, out = 0;
      for (size_t b = 0; b < blocks.size(); ++b) {
        // Block-periodic output wraps around inside its block, so the reference is computed from
        // that block alone. Input and output positions advance separately because the two lengths
        // differ.
        const std::vector<float> block(x.begin() + at, x.begin() + at + blocks[b]);
        const std::vector<double> ref = Cascade(s, block);
        ASSERT_EQ(static_cast<size_t>(r.counts[b]), ref.size()) << "block " << b;
        for (size_t m = 0; m < ref.size(); ++m)
          ASSERT_NEAR(r.output[out + m], ref[m], tolerance) << "block " << b << " output " << m;
        at += blocks[b];
        out += ref.size();
      }
    }
  }
}

// A ramp passes the symmetric filters unchanged, so a streaming chain's output
// values show where each output lies on the input.
TEST(UpDownSampleChain, StreamingAlignment) {
  for (const Shape& s : kShapes) {
    if (!s.streaming) continue;
    SCOPED_TRACE(testing::Message() << "up " << s.up << " down " << s.down);
    const int total = 2000;
    std::vector<float> ramp(total);
    for (int i = 0; i < total; ++i) ramp[i] = static_cast<float>(i - total / 2);
    CUpDownSampleChain chain;
    ASSERT_EQ(chain.Initialize(1, 0, s.up, s.down, total), 0);
    const StageRunner::Result r = RunChain(chain, ramp, {total});
    ASSERT_FALSE(r.output.empty());
    const double factor = s.down ? std::ldexp(1.0, s.down) : std::ldexp(1.0, -s.up);
    // Each decimator starts 25 of its own input samples late, and their spacing doubles from stage
    // to stage: three give 25 + 50 + 100 = 175 = 25 * (8 - 1). Interpolators start 12 samples late
    // at a spacing that halves, so three give 12 + 6 + 3 = 21 = 24 * (1 - 1/8).
    const double offset = s.down ? 25.0 * (factor - 1.0) : 24.0 * (1.0 - factor);
    for (size_t m = 0; m < r.output.size(); ++m) {
      // The instant the chain reports from its stages' delays is where the
      // ramp's value says the output stands.
      const double instant = chain.ToInputInstant(static_cast<double>(m));
      ASSERT_EQ(instant, factor * m + offset) << m;
      ASSERT_NEAR(r.output[m] + total / 2, instant, 0.03) << m;
    }
  }
}

}  // namespace
