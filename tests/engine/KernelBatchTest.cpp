// Every batch kernel path this machine has gives, for each position, the
// bits of GetCoefficients, GetInputWindow and DotProduct.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "EngineInspector.h"
#include "KernelBatch.h"
#include "ResampleEngine.h"

namespace {

using kernel_batch::Path;

// Runs of outputs at several steps and carries, compared with the per-output
// kernel operations; every run length up to 37 exercises the vector bodies
// and their tails.
TEST(KernelBatch, EveryPathGivesTheBitsOfTheKernelOperations) {
  CResampleEngine engine;
  CResampleEngineInspector in(engine);
  alignas(64) float phaseColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  alignas(64) float differenceColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  kernel_batch::BuildColumns(in.phaseRow(0), in.differenceRow(0), phaseColumns, differenceColumns);
  const kernel_batch::Tables tables{in.phaseRow(0),      in.differenceRow(0), in.phaseRowWide(0),
                                    in.differenceRowWide(0), phaseColumns,     differenceColumns};
  std::mt19937 rng(31);
  const int kLength = 3000;
  std::vector<float> block(kLength);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int i = 0; i < kLength; ++i)
    block[i] = value(rng) * (i % 97 == 0 ? 1e-30f : i % 89 == 0 ? 1e6f : 1.0f);

  struct Grid { float step, carry; };
  const Grid grids[] = {{1.0f, -7.0f}, {0.5f, -6.5f}, {0.91875f, -6.3945541f}, {1.8375f, -5.123f},
                        {2.1768708f, -1.0f}, {6.0f, -4.0f}, {1.3333334f, -6.9999995f}};
  const Path paths[] = {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512};
  for (const Grid& g : grids) {
    // Outputs from the first whose window starts in the block to the last
    // whose window ends there.
    int32_t m0 = 0;
    while (static_cast<float>(m0 * static_cast<double>(g.step) + g.carry) < 6.0f) ++m0;
    int32_t m1 = m0;
    while (static_cast<float>((m1 + 1) * static_cast<double>(g.step) + g.carry) < kLength - 7) ++m1;
    const int total = m1 - m0 + 1;
    std::vector<float> expected(total);
    for (int j = 0; j < total; ++j) {
      const float x = static_cast<float>((m0 + j) * static_cast<double>(g.step) + g.carry);
      float coefficients[CResampleEngine::kTaps];
      int32_t i0;
      engine.GetCoefficients(x, &i0, coefficients);
      const float* window = nullptr;
      ASSERT_EQ(engine.GetInputWindow(block.data(), kLength, i0, &window), -1) << x;
      expected[j] = engine.DotProduct(coefficients, window);
    }
    for (Path path : paths) {
      if (!kernel_batch::Supported(path)) continue;
      const kernel_batch::Fn fn = kernel_batch::Function(path);
      for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 37, total}) {
        std::vector<float> out(total + 1, -99.0f);
        for (int start = 0; start < total; start += length) {
          const int n = start + length <= total ? length : total - start;
          const kernel_batch::Job job{block.data(), m0 + start, n, g.step, g.carry, &out[start]};
          fn(tables, job);
        }
        ASSERT_EQ(out[total], -99.0f) << kernel_batch::Name(path);
        for (int j = 0; j < total; ++j) {
          uint32_t a, b;
          std::memcpy(&a, &out[j], 4);
          std::memcpy(&b, &expected[j], 4);
          ASSERT_EQ(a, b) << kernel_batch::Name(path) << " step " << g.step << " run " << length
                          << " output " << j;
        }
      }
    }
  }
}

}  // namespace
