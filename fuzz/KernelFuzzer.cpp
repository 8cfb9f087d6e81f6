// The kernel operations at any position, on blocks of any length: positions
// that are NaN, infinite, huge or very negative; windows before, across and
// past the block in the streaming and block-periodic rules; and runs of the
// batch kernel on every path this machine has, against the per-output steps,
// over one channel and several.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "EngineProbe.h"
#include "FuzzSupport.h"
#include "KernelBatch.h"
#include "ResampleEngine.h"

namespace {

using fuzz::Bits;
using fuzz::FromBits;
using fuzz::SampleRecipe;
constexpr int kTaps = CResampleEngine::kTaps;

// Mixes raw bit patterns, listed extremes, positions around a block, magnitudes up to 2^40, and a
// narrow range that straddles -14, the lower end of the domain checked in Coefficients.
float PickPosition(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return FromBits(fdp.ConsumeIntegral<uint32_t>());
    case 1: return fuzz::Extreme(fdp.ConsumeIntegral<uint8_t>());
    case 2:
      return static_cast<float>(fdp.ConsumeIntegralInRange<int32_t>(-20, 300)) +
             fdp.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f);
    case 3:
      return std::ldexp(fdp.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f),
                        fdp.ConsumeIntegralInRange<int>(-30, 40));
    default: return fdp.ConsumeFloatingPointInRange<float>(-15.0f, 15.0f);
  }
}

// Checks the coefficients for one position of any value, NaN and infinity included: the first
// index must stay within limits, each coefficient must be finite, and their sum must stay near 1.
void Coefficients(const CResampleEngine& engine, float x) {
  int32_t first = 12345;
  float c[kTaps + 2];
  // Two extra elements hold the guard pattern and are compared as bits, since the pattern is a NaN
  // and would not equal itself as a float.
  c[kTaps] = c[kTaps + 1] = FromBits(fuzz::GuardedBuffer::kPattern);
  engine.GetCoefficients(x, &first, c);
  FUZZ_CHECK(Bits(c[kTaps]) == fuzz::GuardedBuffer::kPattern &&
                 Bits(c[kTaps + 1]) == fuzz::GuardedBuffer::kPattern,
             "GetCoefficients(%a) wrote past 14 coefficients", static_cast<double>(x));
  // 2147483520 is the largest float below 2^31, so the upper limit is the index of the last
  // position that converts to int32_t.
  FUZZ_CHECK(first >= -kTaps - CResampleEngine::kKernelDelay && first <= 2147483520 - 6,
             "GetCoefficients(%a) gave first index %d", static_cast<double>(x), first);
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i) {
    FUZZ_CHECK(std::isfinite(c[i]) && std::fabs(c[i]) < 2.0f, "GetCoefficients(%a): c[%d] = %g",
               static_cast<double>(x), i, static_cast<double>(c[i]));
    sum += c[i];
  }
  // A gain far from 1 would change the level of a constant signal; the tolerance of 0.01 leaves
  // room for rounding and table interpolation.
  FUZZ_CHECK(std::fabs(sum - 1.0f) < 0.01f, "GetCoefficients(%a): gain %g", static_cast<double>(x),
             static_cast<double>(sum));
  // Inside the domain the index is floor(x) - 6, up to the rounding of
  // x + 14 for negative positions.
  if (x >= 0.0f && x < 2147483520.0f)
    FUZZ_CHECK(first == static_cast<int32_t>(x) - 6, "GetCoefficients(%a) index %d",
               static_cast<double>(x), first);
  // Two indices are accepted. For x = -1e-9 the floor is -1, but x + 14 rounds to exactly 14 in
  // float, so the result is -6, which is floor - 5 rather than floor - 6.
  if (x >= -14.0f && x < 0.0f) {
    const int32_t floor = static_cast<int32_t>(std::floor(x));
    FUZZ_CHECK(first == floor - 6 || first == floor - 5, "GetCoefficients(%a) index %d",
               static_cast<double>(x), first);
  }
}

// Compares the window for an arbitrary first index with the block, under the rule that periodic
// selects. The caller must pass an engine that really follows that rule.
void Window(CResampleEngine& engine, bool periodic, FuzzedDataProvider& fdp) {
  const int32_t count = fdp.ConsumeIntegralInRange<int32_t>(-4, 200);
  int32_t first;
  if (fdp.ConsumeBool())
    first = fdp.ConsumeIntegral<int32_t>();
  else
    first = fdp.ConsumeIntegralInRange<int32_t>(-16, count + 4);
  const SampleRecipe recipe = SampleRecipe::From(fdp);
  // Exactly count samples, so any read outside is caught.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  // An empty block still gets one element, so that its pointer can be passed as well as the null
  // chosen below.
  std::unique_ptr<float[]> block(new float[n == 0 ? 1 : n]);
  recipe.Fill(block.get(), static_cast<int64_t>(n));
  const float* window = nullptr;
  const int32_t r = engine.GetInputWindow(n == 0 && fdp.ConsumeBool() ? nullptr : block.get(),
                                          count, first, &window);
  FUZZ_CHECK(r == 0 || r == -1, "GetInputWindow = %d", r);
  // 0 means that no window exists for this index, which is a valid answer here; -1 means that
  // window has been set.
  if (r == 0) return;
  FUZZ_CHECK(window != nullptr, "GetInputWindow gave no window");
  float copy[kTaps];
  // Reads all kTaps samples through the returned pointer, so a window with too little storage
  // behind it is exercised in full.
  std::memcpy(copy, window, sizeof copy);
  // Every window sample that lies in the block is that sample.
  for (int i = 0; i < kTaps; ++i) {
    // 64 bits are needed because first may be close to INT32_MAX and i is added to it.
    int64_t j = static_cast<int64_t>(first) + i;
    if (periodic) {
      // Wraps once in each direction. With 100 samples and first = -3, entry 0 maps to sample 97
      // and entry 5 to sample 2. An index still outside after one wrap is not compared.
      if (j < 0) j += count;
      if (j >= count) j -= count;
    }
    if (j >= 0 && j < count)
      FUZZ_CHECK(Bits(copy[i]) == Bits(block[static_cast<size_t>(j)]),
                 "window[%d] of first %d in %d samples (%s) is not sample %lld", i, first, count,
                 periodic ? "periodic" : "streaming", static_cast<long long>(j));
  }
  // A streaming window may begin before the block, where history supplies the samples, but samples
  // after its end do not exist yet.
  if (!periodic)
    FUZZ_CHECK(static_cast<int64_t>(first) + kTaps <= count, "streaming window %d past %d samples",
               first, count);
}

// Feeds arbitrary bit patterns to the dot product and demands the exact bits of the reference sum,
// or NaN on both sides whatever its payload.
void Dot(const CResampleEngine& engine, FuzzedDataProvider& fdp) {
  float c[kTaps], w[kTaps];
  for (int i = 0; i < kTaps; ++i) {
    c[i] = fdp.ConsumeBool() ? fuzz::Extreme(fdp.ConsumeIntegral<uint8_t>())
                             : FromBits(fdp.ConsumeIntegral<uint32_t>());
    w[i] = fdp.ConsumeBool() ? fuzz::Extreme(fdp.ConsumeIntegral<uint8_t>())
                             : FromBits(fdp.ConsumeIntegral<uint32_t>());
  }
  // The product of two floats is exact in double, so rounding happens in the addition and again on
  // narrowing to float. The result depends on adding the taps in index order, one at a time.
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i)
    sum = static_cast<float>(static_cast<double>(c[i]) * w[i] + static_cast<double>(sum));
  const float got = engine.DotProduct(c, w);
  FUZZ_CHECK(Bits(got) == Bits(sum) || (std::isnan(got) && std::isnan(sum)),
             "DotProduct %a, expected %a", static_cast<double>(got), static_cast<double>(sum));
}

// The run of Batch over several channels at once (the block, then copies
// reversed and scaled): on every path, and on the portable model of the
// AVX-512 lanes, each channel gets the bits of a job of its own (any NaN for
// a NaN).
void Channels(const kernel_batch::Tables& tables, const float* block, int32_t length, int32_t m0,
              int32_t total, float step, float carry, FuzzedDataProvider& fdp) {
  constexpr int kMost = 8;
  const int channels = fdp.ConsumeIntegralInRange<int>(2, kMost);
  // The run's first outputs: enough for every pass and tail, few enough to
  // keep the target fast.
  total = std::min(total, fdp.ConsumeIntegralInRange<int32_t>(1, 300));
  std::vector<std::vector<float>> blocks(channels, std::vector<float>(block, block + length));
  for (int c = 1; c < channels; ++c)
    for (int32_t i = 0; i < length; ++i)
      blocks[c][i] = std::ldexp(block[c % 2 ? length - 1 - i : i], c - 4);
  std::vector<std::pair<const char*, kernel_batch::Fn>> kernels;
  for (kernel_batch::Path path : {kernel_batch::Path::Scalar, kernel_batch::Path::Sse2,
                                  kernel_batch::Path::Avx2, kernel_batch::Path::Avx512})
    if (nspPathSupported(path))
      kernels.emplace_back(nspPathName(path), kernel_batch::Function(path));
  if (nspPathSupported(kernel_batch::Path::Avx2))
    kernels.emplace_back("avx512 model", kernel_batch::RunWide);
  for (const auto& kernel : kernels) {
    std::vector<fuzz::GuardedBuffer> outs;
    const float* in[kMost];
    float* out[kMost];
    for (int c = 0; c < channels; ++c) {
      outs.emplace_back(total);
      in[c] = blocks[c].data();
    }
    for (int c = 0; c < channels; ++c) out[c] = outs[c].data();
    kernel_batch::Job job{in[0], m0, total, step, carry, out[0]};
    job.channels = channels;
    job.blocks = in;
    job.outs = out;
    kernel.second(tables, job);
    for (int c = 0; c < channels; ++c) {
      FUZZ_CHECK(outs[c].FirstTouched(total) < 0, "%s wrote past %d outputs of channel %d",
                 kernel.first, total, c);
      fuzz::GuardedBuffer alone(total);
      kernel.second(tables, kernel_batch::Job{in[c], m0, total, step, carry, alone.data()});
      // A NaN's payload is not the rules' (which operand a vector add keeps
      // is the compiler's choice), as between paths.
      for (int32_t j = 0; j < total; ++j)
        FUZZ_CHECK(Bits(outs[c].data()[j]) == Bits(alone.data()[j]) ||
                       (std::isnan(outs[c].data()[j]) && std::isnan(alone.data()[j])),
                   "%s channel %d of %d, output %d of %d: %a, alone %a (step %a, carry %a)",
                   kernel.first, c, channels, j, total, static_cast<double>(outs[c].data()[j]),
                   static_cast<double>(alone.data()[j]), static_cast<double>(step),
                   static_cast<double>(carry));
    }
  }
}

// A run of outputs whose windows lie inside a block of any length, at any
// step and carry: every path gives the bits of the per-output operations.
void Batch(CResampleEngine& engine, FuzzedDataProvider& fdp) {
  CResampleEngineProbe in(engine);
  alignas(64) static float phaseColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  alignas(64) static float differenceColumns[kernel_batch::kTaps * kernel_batch::kColumn];
  kernel_batch::BuildColumns(in.phaseRow(0), in.differenceRow(0), phaseColumns, differenceColumns);
  const kernel_batch::Tables tables{in.phaseRow(0),     in.differenceRow(0),
                                    in.phaseRowWide(0), in.differenceRowWide(0),
                                    phaseColumns,       differenceColumns};

  const int32_t length = fdp.ConsumeIntegralInRange<int32_t>(kTaps, 700);
  float step = fdp.ConsumeBool() ? fdp.ConsumeFloatingPointInRange<float>(0.01f, 40.0f)
                                 : std::ldexp(1.0f, fdp.ConsumeIntegralInRange<int>(-6, 5)) *
                                       fdp.ConsumeFloatingPointInRange<float>(1.0f, 2.0f);
  if (!(step > 0.0f)) step = 1.0f;
  const float carry = -7.0f + step * fdp.ConsumeProbability<float>();
  const int32_t firstShift = fdp.ConsumeIntegralInRange<int32_t>(0, 3);
  const SampleRecipe recipe = SampleRecipe::From(fdp);
  std::unique_ptr<float[]> block(new float[static_cast<size_t>(length)]);
  recipe.Fill(block.get(), length);

  auto position = [&](int64_t m) {
    return static_cast<float>(static_cast<double>(m) * step + carry);
  };
  int32_t m0 = 0;
  while (position(m0) < 6.0f) ++m0;
  m0 += firstShift;
  int32_t m1 = m0 - 1;
  while (static_cast<int64_t>(position(m1 + 1)) - 6 + kTaps <= length) ++m1;
  const int32_t total = m1 - m0 + 1;
  if (total <= 0) return;

  std::vector<float> expected(static_cast<size_t>(total));
  for (int32_t j = 0; j < total; ++j) {
    float c[kTaps];
    int32_t i0;
    engine.GetCoefficients(position(m0 + j), &i0, c);
    const float* w = nullptr;
    FUZZ_CHECK(engine.GetInputWindow(block.get(), length, i0, &w) == -1, "window of output %d", j);
    expected[static_cast<size_t>(j)] = engine.DotProduct(c, w);
  }
  const kernel_batch::Path paths[] = {kernel_batch::Path::Scalar, kernel_batch::Path::Sse2,
                                      kernel_batch::Path::Avx2, kernel_batch::Path::Avx512};
  for (kernel_batch::Path path : paths) {
    if (!nspPathSupported(path)) continue;
    fuzz::GuardedBuffer out(total);
    const kernel_batch::Job job{block.get(), m0, total, step, carry, out.data()};
    kernel_batch::Function(path)(tables, job);
    FUZZ_CHECK(out.FirstTouched(total) < 0, "%s wrote past %d outputs", nspPathName(path), total);
    for (int32_t j = 0; j < total; ++j) {
      const float a = out.data()[j], b = expected[static_cast<size_t>(j)];
      FUZZ_CHECK(Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)),
                 "%s output %d of %d: %a, expected %a (step %a, carry %a, block %d)",
                 nspPathName(path), j, total, static_cast<double>(a), static_cast<double>(b),
                 static_cast<double>(step), static_cast<double>(carry), length);
    }
  }
  Channels(tables, block.get(), length, m0, total, step, carry, fdp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  // Built once per process and kept for all inputs, which spares the cost of construction on every
  // run. It is not initialised here or by the operations that use it.
  static CResampleEngine* fresh = new CResampleEngine();
  // A never-initialised engine follows the streaming rules, a block-periodic
  // one (mode 1, no chain at 48 kHz to 32 kHz) wraps around the block.
  CResampleEngine streaming;
  CResampleEngine periodic;
  // The window test on this engine is skipped if the setup fails, because the engine would then
  // not follow the periodic rule.
  const bool havePeriodic = periodic.Initialize(48000, 32000, 1, 0, 4096) == 0;
  for (int call = 0; call < 32 && fdp.remaining_bytes() > 0; ++call) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: Coefficients(*fresh, PickPosition(fdp)); break;
      case 1: Window(streaming, false, fdp); break;
      case 2:
        if (havePeriodic) Window(periodic, true, fdp);
        break;
      case 3: Dot(*fresh, fdp); break;
      // Takes two of the six choices, giving the batch comparison the largest share of the calls.
      default: Batch(*fresh, fdp); break;
    }
  }
  return 0;
}
