// The streams of the object digest test run on the bare core: the engine in
// mode 3, the two-times stage, and the engine's kernel operations as the
// interpolator uses them. Plain C++ over the core, so the same digests can be
// computed in the native build.
#pragma once

#include <cstdint>
#include <vector>

#include "BlockSplitter.h"
#include "Digest.h"
#include "ResampleEngine.h"
#include "TestSignals.h"
#include "UpSampleMultiPrecision.h"

namespace core_streams {

using Digest = vqtest::CDigest;
using vqtest::SmoothNoise;

struct ResamplerStream {
  int32_t in, out, maxBlock;
};
inline const ResamplerStream kResamplerStreams[] = {
    {44100, 48000, 1024}, {48000, 44100, 1024}, {8000, 48000, 700},
    {48000, 8000, 2048},  {48000, 32000, 300},  {22050, 96000, 512},
};
constexpr int kResamplerSignal = 30000;

inline std::vector<int> ResamplerBlocks(const ResamplerStream& s, int32_t shortest) {
  return vqtest::RandomBlocks(kResamplerSignal, shortest, s.maxBlock,
                              17 + static_cast<uint32_t>(s.out));
}

// The engine's output for one stream, flush included; false on a refusal.
inline bool EngineStream(const ResamplerStream& s, const std::vector<float>& signal, Digest* d) {
  CResampleEngine engine;
  if (engine.Initialize(s.in, s.out, 3, 0, s.maxBlock) != 0) return false;
  std::vector<float> buffer(engine.GetMaximumNofOutputSamples(s.maxBlock));
  size_t at = 0;
  const std::vector<int> sizes = ResamplerBlocks(s, engine.GetMinimumNofInputSamples(0));
  for (size_t b = 0; b <= sizes.size(); ++b) {
    const int32_t n = b < sizes.size() ? sizes[b] : 0;
    int32_t count = 0;
    if (engine.DoBlock(n, n ? signal.data() + at : nullptr, &count, buffer.data()) != 0)
      return false;
    d->AddBlock(buffer.data(), count);
    at += n;
  }
  return true;
}

constexpr int kUpSamplerSignal = 20000;
inline std::vector<int> UpSamplerBlocks() {
  return vqtest::RandomBlocks(kUpSamplerSignal, 50, 1500, 5);
}

inline bool StageStream(const std::vector<float>& signal, Digest* d) {
  CUpSampleMultiPrecision stage;
  if (stage.Initialize(1, 0) != 0) return false;
  std::vector<float> buffer(2 * 1500);
  size_t at = 0;
  for (int n : UpSamplerBlocks()) {
    int32_t count = 0;
    if (stage.DoBlock(n, signal.data() + at, &count, buffer.data()) != 0) return false;
    d->AddBlock(buffer.data(), count);
    at += n;
  }
  return true;
}

// The interpolator's stream: ascending positions a fixed step apart, each
// block handed the positions still owed, counted from its first sample.
constexpr int kInterpolatorSignal = 20000;
constexpr double kInterpolatorStep = 0.7318;
inline std::vector<int> InterpolatorBlocks() {
  return vqtest::RandomBlocks(kInterpolatorSignal, 14, 900, 9);
}

// The positions still owed from position index j on, relative to the block at `at`.
inline std::vector<float> OwedPositions(int64_t j, int64_t at, int n) {
  std::vector<float> p;
  for (int64_t k = j;; ++k) {
    const double x = static_cast<double>(k) * kInterpolatorStep - static_cast<double>(at);
    if (x >= n + 8.0) break;
    p.push_back(static_cast<float>(x));
  }
  return p;
}

// The kernel operations on a never-initialised engine, stopping at the first
// position out of reach as the interpolator's _DoBlock does.
inline int32_t EvaluateUntilOutOfReach(CResampleEngine& engine, const float* samples, int32_t n,
                                       const std::vector<float>& positions, float* out) {
  int32_t i = 0;
  for (; i < static_cast<int32_t>(positions.size()); ++i) {
    alignas(32) float coefficients[CResampleEngine::kTaps];
    int32_t first = 0;
    engine.GetCoefficients(positions[i], &first, coefficients);
    const float* window = nullptr;
    if (!engine.GetInputWindow(samples, n, first, &window)) break;
    out[i] = engine.DotProduct(coefficients, window);
  }
  return i;
}

inline bool KernelStream(const std::vector<float>& signal, Digest* d) {
  CResampleEngine engine;
  int64_t j = 0, at = 0;
  std::vector<float> out;
  for (int n : InterpolatorBlocks()) {
    const std::vector<float> p = OwedPositions(j, at, n);
    out.resize(p.size() + 1);
    const int32_t count = EvaluateUntilOutOfReach(engine, signal.data() + at, n, p, out.data());
    if (count == static_cast<int32_t>(p.size())) return false;  // every block ends out of reach
    d->AddBlock(out.data(), count);
    j += count;
    at += n;
  }
  return true;
}

}  // namespace core_streams
