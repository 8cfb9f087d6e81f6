// Every placed-output path this machine has gives, for each position, the
// bits of GetCoefficients, GetInputWindow and DotProduct.
#include "KernelBatchPlaced.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ResampleKernel.h"

namespace {

using kernel_batch::Path;

// Fractions a caller may place: anywhere in [0, 1], most of them not
// multiples of 2^-21 (unlike the positions of a run), tiny ones, the ends of
// the range and the neighbours of every phase row's boundary.
std::vector<float> Fractions(std::mt19937& rng) {
  std::vector<float> f = {0.0f,  1.0f,  std::nextafter(1.0f, 0.0f), 1e-30f,
                          1e-7f, 3e-9f, std::nextafter(0.0f, 1.0f), 0.5f,
                          0.05f, 0.95f};
  for (int r = 1; r < 20; ++r) {
    const float edge = static_cast<float>(r) / 20.0f;
    f.push_back(edge);
    f.push_back(std::nextafter(edge, 0.0f));
    f.push_back(std::nextafter(edge, 1.0f));
  }
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(1, 40);
  for (int i = 0; i < 3000; ++i) {
    const float u = unit(rng);
    f.push_back(i % 3 == 0 ? std::ldexp(u, -exponent(rng)) : u);
  }
  return f;
}

TEST(KernelBatchPlaced, EveryPathGivesTheBitsOfTheKernelOperations) {
  const CResampleKernel::Tables& t = CResampleKernel::SharedTables();
  const kernel_batch::Tables tables{&t.phase[0][0],        &t.difference[0][0],
                                    &t.phaseWide[0][0],    &t.differenceWide[0][0],
                                    &t.phaseColumns[0][0], &t.differenceColumns[0][0]};
  std::mt19937 rng(77);
  const int32_t kLength = 2000;
  std::vector<float> block(kLength);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int i = 0; i < kLength; ++i)
    block[i] = value(rng) * (i % 97 == 0 ? 1e-30f : i % 89 == 0 ? 1e6f : 1.0f);

  const std::vector<float> fraction = Fractions(rng);
  const int total = static_cast<int>(fraction.size());
  // Indices in any order: rising by kernel-stage steps, repeated, jumping
  // back, and at both ends of the block (a fraction of 1 moves the window on).
  std::vector<int32_t> index(total);
  std::uniform_int_distribution<int32_t> anywhere(6, kLength - 9);
  for (int k = 0; k < total; ++k) {
    if (k % 5 == 4)
      index[k] = anywhere(rng);
    else if (k % 7 == 3)
      index[k] = 6;
    else if (k % 11 == 5)
      index[k] = fraction[k] < 1.0f ? kLength - 8 : kLength - 9;
    else
      index[k] = 6 + (k * 17 / 10) % (kLength - 15);
  }

  CResampleKernel reference;
  std::vector<float> expected(total);
  for (int k = 0; k < total; ++k) {
    float coefficients[CResampleKernel::kTaps];
    int32_t first = 0;
    reference.GetCoefficients(fraction[k], &first, coefficients);
    const float* window = nullptr;
    ASSERT_EQ(reference.GetInputWindow(block.data(), kLength, index[k] + first, false, 0, &window),
              -1)
        << k;
    expected[k] = reference.DotProduct(coefficients, window);
  }

  // Every path this machine has, and the portable model of the AVX-512 lanes.
  struct Kernel {
    const char* name;
    kernel_batch::PlacedFn fn;
  };
  std::vector<Kernel> kernels;
  for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512})
    if (nspPathSupported(path))
      kernels.push_back({nspPathName(path), kernel_batch::PlacedFunction(path)});
  if (nspPathSupported(Path::Avx2))
    kernels.push_back({"avx512 model", kernel_batch::RunPlacedWide});
  for (const Kernel& kernel : kernels) {
    const kernel_batch::PlacedFn fn = kernel.fn;
    // Every run length up to 37 meets the vector bodies and their tails; the
    // longer ones whole passes in a row followed by each size of tail.
    for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 37, 64, 72, 80, 95, total}) {
      std::vector<float> out(total + 1, -99.0f);
      for (int start = 0; start < total; start += length) {
        const int n = start + length <= total ? length : total - start;
        fn(tables,
           kernel_batch::PlacedJob{block.data(), &index[start], &fraction[start], n, &out[start]});
      }
      ASSERT_EQ(out[total], -99.0f) << kernel.name;
      for (int k = 0; k < total; ++k) {
        uint32_t a, b;
        std::memcpy(&a, &out[k], 4);
        std::memcpy(&b, &expected[k], 4);
        ASSERT_EQ(a, b) << kernel.name << " run " << length << " output " << k << " fraction "
                        << fraction[k];
      }
    }
  }
}

}  // namespace
