// The kernel on its own: one set of tables for every kernel, and runs and
// placed outputs that give the bits of the per-output operations.
#include "ResampleKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "TestSignals.h"
#include "nspDispatch.h"

namespace {

TEST(ResampleKernel, EveryKernelReadsTheSameTables) {
  const CResampleKernel::Tables& tables = CResampleKernel::SharedTables();
  CResampleKernel a, b;
  float ca[CResampleKernel::kTaps], cb[CResampleKernel::kTaps];
  int32_t ia = 0, ib = 0;
  a.GetCoefficients(7.35f, &ia, ca);
  b.GetCoefficients(7.35f, &ib, cb);
  EXPECT_EQ(ia, ib);
  EXPECT_EQ(std::memcmp(ca, cb, sizeof ca), 0);
  EXPECT_EQ(&CResampleKernel::SharedTables(), &tables);
  // Row 0 is the identity at tap 6, rows are padded with zeros.
  EXPECT_EQ(tables.phase[0][6], 1.0f);
  for (int j = 0; j < CResampleKernel::kPhases; ++j)
    for (int i = CResampleKernel::kTaps; i < CResampleKernel::kRowStride; ++i)
      EXPECT_EQ(tables.phase[j][i], 0.0f);
}

struct RunCase {
  float step, carry;
  int32_t limit;
  bool periodic;
};

TEST(ResampleKernel, ProduceGivesTheBitsOfTheKernelOperations) {
  const std::vector<float> x = vqtest::GridNoise(700, 3u);
  const int32_t count = static_cast<int32_t>(x.size());
  const RunCase cases[] = {
      {1.8375f, 0.25f, INT32_MAX, false},
      {0.91875f, -3.5f, INT32_MAX, false},
      {1.5f, 0.0f, 100, true},
      {2.1768708f, 0.0f, 322, true},
      {24.0f, 1.0f, INT32_MAX, false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " " << c.carry << " " << c.periodic);
    CResampleKernel kernel, reference;
    std::vector<float> out(static_cast<size_t>(count / c.step) + 16, -99.0f), expected;
    float end = 0.0f;
    const CResampleKernel::Run run{x.data(), count, -1, c.step, c.carry, c.limit, c.periodic, 8};
    const int32_t produced = kernel.Produce(run, out.data(), &end);
    // The same outputs one by one.
    int32_t m = 0;
    float position = 0.0f;
    for (;; ++m) {
      position = static_cast<float>(static_cast<double>(m) * c.step + c.carry);
      if (m == c.limit) break;
      float coefficients[CResampleKernel::kTaps];
      int32_t first = 0;
      reference.GetCoefficients(position, &first, coefficients);
      const float* window = nullptr;
      if (!reference.GetInputWindow(x.data(), count, first, c.periodic, 8, &window)) break;
      expected.push_back(reference.DotProduct(coefficients, window));
    }
    ASSERT_EQ(produced, static_cast<int32_t>(expected.size()));
    EXPECT_GT(produced, 16);
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), sizeof(float) * produced), 0);
    EXPECT_EQ(out[produced], -99.0f);
    EXPECT_EQ(end, position);
  }
}

// Placed outputs on the path forced for the library: the bits of the
// per-output operations, up to the first output that cannot be evaluated,
// and nothing written beyond it.
TEST(ResampleKernel, EvaluateStopsBeforeTheFirstOutputItCannotForm) {
  const std::vector<float> x = vqtest::GridNoise(300, 5u);
  const int32_t count = static_cast<int32_t>(x.size());
  const float nan = std::nanf("");
  struct StopCase {
    int32_t badIndex;  // where the last output goes (-1 leaves all valid)
    int32_t index;
    float fraction;
    int32_t evaluated;
  };
  const int32_t n = 40;
  const StopCase cases[] = {
      {-1, 0, 0.0f, n},
      {25, 5, 0.9f, 25},           // window starts before the block
      {25, 5, 1.0f, n},            // a fraction of 1 starts it one later: inside
      {30, count - 7, 0.0f, 30},   // window ends past the block
      {30, count - 8, 1.0f, 30},   // the same, reached through the fraction
      {30, count - 8, 0.999f, n},  // the last window inside
      {0, 100, nan, 0},            // not a fraction
      {17, 100, -0.25f, 17},
      {17, 100, 1.5f, 17},
      {3, 100, std::numeric_limits<float>::infinity(), 3},
      {12, std::numeric_limits<int32_t>::max(), 1.0f, 12},  // no overflow past the end
      {12, std::numeric_limits<int32_t>::min(), 0.0f, 12},
      {39, count - 8, 1.0f, 39},  // the last output
      {32, 5, 0.5f, 32},
  };
  for (NspPath path : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(path)) continue;
    nspForcePath(path);
    CResampleKernel kernel, reference;
    nspClearForcedPath();
    for (const StopCase& c : cases) {
      SCOPED_TRACE(testing::Message() << nspPathName(path) << " stop at " << c.badIndex);
      std::vector<int32_t> index(n);
      std::vector<float> fraction(n);
      for (int32_t k = 0; k < n; ++k) {
        index[k] = 6 + k * 7;
        fraction[k] = static_cast<float>(k) / n + 1e-4f;
      }
      if (c.badIndex >= 0) {
        index[c.badIndex] = c.index;
        fraction[c.badIndex] = c.fraction;
      }
      std::vector<float> out(n + 1, -99.0f);
      const int32_t evaluated =
          kernel.Evaluate(x.data(), count, index.data(), fraction.data(), n, out.data());
      ASSERT_EQ(evaluated, c.evaluated);
      EXPECT_EQ(out[evaluated], -99.0f);
      for (int32_t k = 0; k < evaluated; ++k) {
        float coefficients[CResampleKernel::kTaps];
        int32_t first = 0;
        reference.GetCoefficients(fraction[k], &first, coefficients);
        const float* window = nullptr;
        ASSERT_EQ(reference.GetInputWindow(x.data(), count, index[k] + first, false, 0, &window),
                  -1);
        const float expected = reference.DotProduct(coefficients, window);
        EXPECT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0) << k;
      }
    }
  }
}

}  // namespace
