// Every batch kernel path this machine has gives, for each position, the
// bits of GetCoefficients, GetInputWindow and DotProduct.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

#include "EngineProbe.h"
#include "KernelBatch.h"
#include "ResampleEngine.h"

namespace {

using kernel_batch::Path;

struct Kernel {
  const char* name;
  kernel_batch::Fn fn;
};

// The batch kernel of every path this machine has, and the portable model
// of the AVX-512 lanes (its lane logic, run here whether or not the CPU has
// AVX-512; it needs what the AVX2 path needs).
std::vector<Kernel> Kernels() {
  std::vector<Kernel> all;
  for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512})
    if (nspPathSupported(path)) all.push_back({nspPathName(path), kernel_batch::Function(path)});
  if (nspPathSupported(Path::Avx2)) all.push_back({"avx512 model", kernel_batch::RunWide});
  return all;
}

// Runs of outputs at several steps and carries, compared with the per-output
// kernel operations; every run length up to 37 exercises the vector bodies
// and their tails.
TEST(KernelBatch, EveryPathGivesTheBitsOfTheKernelOperations) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  alignas(64) float phaseColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  alignas(64) float differenceColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  kernel_batch::BuildColumns(in.phaseRow(0), in.differenceRow(0), phaseColumns, differenceColumns);
  const kernel_batch::Tables tables{in.phaseRow(0),     in.differenceRow(0),
                                    in.phaseRowWide(0), in.differenceRowWide(0),
                                    phaseColumns,       differenceColumns};
  std::mt19937 rng(31);
  const int kLength = 3000;
  std::vector<float> block(kLength);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int i = 0; i < kLength; ++i)
    block[i] = value(rng) * (i % 97 == 0 ? 1e-30f : i % 89 == 0 ? 1e6f : 1.0f);

  struct Grid {
    float step, carry;
  };
  // Steps below 1 span several widened chunks per run; from about 2.3 on,
  // window samples are gathered, and beyond 16 never widened.
  const Grid grids[] = {
      {1.0f, -7.0f},       {0.5f, -6.5f}, {0.91875f, -6.3945541f},   {1.8375f, -5.123f},
      {2.1768708f, -1.0f}, {6.0f, -4.0f}, {1.3333334f, -6.9999995f}, {0.37f, -6.8f},
      {2.6666667f, -6.2f}, {24.0f, -3.5f}};
  const std::vector<Kernel> kernels = Kernels();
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
    for (const Kernel& kernel : kernels) {
      const kernel_batch::Fn fn = kernel.fn;
      for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 37, 64, 95, total}) {
        std::vector<float> out(total + 1, -99.0f);
        for (int start = 0; start < total; start += length) {
          const int n = start + length <= total ? length : total - start;
          const kernel_batch::Job job{block.data(), m0 + start, n, g.step, g.carry, &out[start]};
          fn(tables, job);
        }
        ASSERT_EQ(out[total], -99.0f) << kernel.name;
        for (int j = 0; j < total; ++j) {
          uint32_t a, b;
          std::memcpy(&a, &out[j], 4);
          std::memcpy(&b, &expected[j], 4);
          ASSERT_EQ(a, b) << kernel.name << " step " << g.step << " run " << length << " output "
                          << j;
        }
      }
    }
  }
}

// The batch paths may form a coefficient with one single-precision
// multiply-add. That gives the bits of w * difference + row in double, rounded
// once, unless the double sum lands exactly on a midpoint between two singles
// without being exact; then its second rounding could differ. Checked for
// every fraction a run can meet (positions of 6 and more are multiples of
// 2^-21) and every row and tap.
TEST(KernelBatch, CoefficientSumNeverRoundsTwiceOntoATie) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  int64_t ties = 0;
  for (int32_t k = 0; k < (1 << 21); ++k) {
    const float f = static_cast<float>(k) * (1.0f / 2097152.0f);
    const float p = static_cast<float>(20.0 * static_cast<double>(f));
    const int32_t r = static_cast<int32_t>(p);
    const float w = p - static_cast<float>(r);
    const float* difference = in.differenceRow(r);
    const float* row = in.phaseRow(r);
    for (int i = 0; i < CResampleEngine::kTaps; ++i) {
      const double product = static_cast<double>(w) * difference[i];  // exact
      const double sum = product + static_cast<double>(row[i]);
      // The rounding error of the sum, exactly (two-sum).
      const double back = sum - product;
      const double error = (product - (sum - back)) + (static_cast<double>(row[i]) - back);
      if (error == 0.0) continue;
      const float nearest = static_cast<float>(sum);
      if (static_cast<double>(nearest) == sum) continue;
      const float other =
          std::nextafter(nearest, static_cast<double>(sum) > nearest ? 1e30f : -1e30f);
      if ((static_cast<double>(nearest) + static_cast<double>(other)) * 0.5 == sum) ++ties;
    }
  }
  EXPECT_EQ(ties, 0);
}

// The path forced for the FIR library is the kernel's too, from the next
// Initialize on; clearing it returns both to the best path.
TEST(KernelBatch, EnginesTakeThePathForcedForTheLibrary) {
  for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512}) {
    if (!nspPathSupported(path)) continue;
    SCOPED_TRACE(nspPathName(path));
    CResampleEngine engine;
    nspForcePath(path);
    EXPECT_EQ(nspActivePath(), path);
    ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), 0);
    nspClearForcedPath();
    EXPECT_EQ(CResampleEngineProbe(engine).batchKernel(), kernel_batch::Function(path));
    ASSERT_EQ(engine.Initialize(44100, 48000, 0, 0, 1024), 0);
    EXPECT_EQ(CResampleEngineProbe(engine).batchKernel(), kernel_batch::Function(nspActivePath()));
  }
}

// The outputs at a block's start: negative positions through the shift of 14
// (block pointer 14 samples earlier), and positions 0 to 6 with the
// coefficients in double (Job::fine), on every path, against the per-output
// kernel operations. Windows reach up to 13 samples before the block.
TEST(KernelBatch, BlockStartRunsGiveTheBitsOfTheKernelOperations) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  alignas(64) float phaseColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  alignas(64) float differenceColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  kernel_batch::BuildColumns(in.phaseRow(0), in.differenceRow(0), phaseColumns, differenceColumns);
  const kernel_batch::Tables tables{in.phaseRow(0),     in.differenceRow(0),
                                    in.phaseRowWide(0), in.differenceRowWide(0),
                                    phaseColumns,       differenceColumns};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> data(14 + 64);
  for (float& v : data) v = value(rng);
  const float* block = data.data() + 14;
  struct Grid {
    float step, carry;
  };
  const Grid grids[] = {{0.25f, -7.0f},       {0.91875f, -6.3945541f}, {1.8375f, -5.123f},
                        {2.1768708f, -6.99f}, {6.0f, -4.0f},           {0.1f, -6.9999995f},
                        {1.0f, -1e-9f}};
  for (const Grid& g : grids) {
    const double s = g.step;
    auto position = [&](int32_t m) { return static_cast<float>(m * s + g.carry); };
    int32_t negative = 0;
    while (position(negative) < 0.0f) ++negative;
    int32_t inside = 0;
    while (position(negative + inside) < 6.0f) ++inside;
    std::vector<float> expected(negative + inside);
    for (int32_t m = 0; m < negative + inside; ++m) {
      float c[CResampleEngine::kTaps];
      int32_t i0;
      engine.GetCoefficients(position(m), &i0, c);
      ASSERT_GE(i0, -13);
      expected[m] = engine.DotProduct(c, block + i0);
    }
    for (const Kernel& kernel : Kernels()) {
      std::vector<float> out(negative + inside + 1, -99.0f);
      if (negative > 0) {
        kernel_batch::Job job{data.data(), 0, negative, g.step, g.carry, out.data()};
        job.shift = 14.0f;
        kernel.fn(tables, job);
      }
      if (inside > 0) {
        kernel_batch::Job job{block, negative, inside, g.step, g.carry, out.data() + negative};
        job.fine = true;
        kernel.fn(tables, job);
      }
      ASSERT_EQ(out[negative + inside], -99.0f);
      for (int32_t m = 0; m < negative + inside; ++m) {
        uint32_t a, b;
        std::memcpy(&a, &out[m], 4);
        std::memcpy(&b, &expected[m], 4);
        ASSERT_EQ(a, b) << kernel.name << " step " << g.step << " output " << m;
      }
    }
  }
}

// Every single-precision value with the given exponent field (0 for the
// subnormals) and a significand field whose top 8 bits are hi and low 15 bits
// are lo.
float Single(uint32_t exponent, uint32_t hi, uint32_t lo, bool negative) {
  const uint32_t bits = (negative ? 0x80000000u : 0u) | (exponent << 23) | (hi << 15) | lo;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The exact product of two singles: significands as integers (at most 24
// bits each, so their product fits 48 bits and converts to double exactly),
// scaled by the exponents.
double ExactProduct(float a, float b) {
  int ea = 0, eb = 0;
  const double fa = std::frexp(static_cast<double>(a), &ea);
  const double fb = std::frexp(static_cast<double>(b), &eb);
  const int64_t ma = static_cast<int64_t>(std::ldexp(fa, 24));
  const int64_t mb = static_cast<int64_t>(std::ldexp(fb, 24));
  return std::ldexp(static_cast<double>(ma * mb), ea + eb - 48);
}

#if defined(__i386__) || defined(__x86_64__)
// The hardware's fused double multiply-add, as the FMA paths use it.
__attribute__((target("fma"))) double FusedMultiplyAdd(double a, double b, double c) {
  return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}
bool HasFusedMultiplyAdd() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma");
}
#else
double FusedMultiplyAdd(double a, double b, double c) {
  return std::fma(a, b, c);
}
bool HasFusedMultiplyAdd() {
  return true;
}
#endif

// The dot product's term c * w of two singles is exact in double, so a fused
// double multiply-add c * w + s rounds once, exactly as the product followed
// by the sum does. A product of two 24-bit significands has at most 48 bits,
// and its exponent stays inside double's normal range for every pair of
// singles, subnormals included: checked for every pair of exponent fields
// with the longest significands and the shortest, each sign; the fused form
// on this CPU's FMA unit where it has one.
TEST(KernelBatch, ProductOfTwoSinglesIsExactInDouble) {
  const uint32_t patterns[][2] = {{0xFF, 0x7FFF}, {0x80, 0x0001}, {0x00, 0x0001}, {0xA5, 0x5A5A}};
  const bool fused = HasFusedMultiplyAdd();
  int64_t inexact = 0, differs = 0;
  for (uint32_t ea = 0; ea < 255; ++ea)
    for (uint32_t eb = 0; eb < 255; ++eb)
      for (const auto& pa : patterns)
        for (const auto& pb : patterns) {
          const float a = Single(ea, pa[0], pa[1], false);
          const float b = Single(eb, pb[0], pb[1], (ea + eb) & 1);
          const double product = static_cast<double>(a) * b;
          if (product != ExactProduct(a, b)) ++inexact;
          const double s = static_cast<double>(Single((ea + 3 * eb) % 255, pa[0], pb[1], ea & 1));
          if (fused && FusedMultiplyAdd(a, b, s) != product + s) ++differs;
        }
  EXPECT_EQ(inexact, 0);
  EXPECT_EQ(differs, 0);
}

// A sample widened to double once per block serves every window term it meets:
// the widening is exact, so a term never sees a value other than the one the
// per-term conversion gives. Checked for every finite single and both
// infinities.
TEST(KernelBatch, WideningASampleToDoubleIsExact) {
  int64_t changed = 0;
#if defined(__SSE2__)
  // Four patterns at a time through the vector conversions the paths use.
  const __m128i four = _mm_set1_epi32(4);
  __m128i bits = _mm_setr_epi32(0, 1, 2, 3);
  __m128i bad = _mm_setzero_si128();
  for (uint64_t n = 0; n < (uint64_t{1} << 30); ++n, bits = _mm_add_epi32(bits, four)) {
    const __m128 f = _mm_castsi128_ps(bits);
    const __m128 lo = _mm_cvtpd_ps(_mm_cvtps_pd(f));
    const __m128 hi = _mm_cvtpd_ps(_mm_cvtps_pd(_mm_movehl_ps(f, f)));
    const __m128i back = _mm_castps_si128(_mm_movelh_ps(lo, hi));
    // NaN patterns are skipped: their payloads are not samples.
    const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(f, f));
    bad = _mm_or_si128(bad, _mm_andnot_si128(nan, _mm_xor_si128(back, bits)));
  }
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bad);
  for (uint32_t v : lanes) changed += v != 0;
#else
  for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFu; ++pattern) {
    const uint32_t b = static_cast<uint32_t>(pattern);
    if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) continue;  // NaN
    float f;
    std::memcpy(&f, &b, 4);
    volatile double wide = static_cast<double>(f);
    const float back = static_cast<float>(wide);
    uint32_t r;
    std::memcpy(&r, &back, 4);
    if (r != b) ++changed;
  }
#endif
  EXPECT_EQ(changed, 0);
}

}  // namespace
