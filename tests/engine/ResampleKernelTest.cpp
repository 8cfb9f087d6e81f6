// The kernel on its own: one set of tables for every kernel, and runs of
// outputs that give the bits of the per-output operations.
#include "ResampleKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TestSignals.h"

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

}  // namespace
