// Helpers of the C interface's tests: handles that free themselves, test
// signals per channel, interleaving.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TestSignals.h"
#include "dozororaviv.h"

namespace api_test {

struct ResamplerDeleter {
  void operator()(dzr_resampler* r) const { dzr_resampler_destroy(r); }
};
struct InterpolatorDeleter {
  void operator()(dzr_interpolator* p) const { dzr_interpolator_destroy(p); }
};
struct UpSamplerDeleter {
  void operator()(dzr_upsampler* u) const { dzr_upsampler_destroy(u); }
};
using Resampler = std::unique_ptr<dzr_resampler, ResamplerDeleter>;
using Interpolator = std::unique_ptr<dzr_interpolator, InterpolatorDeleter>;
using UpSampler = std::unique_ptr<dzr_upsampler, UpSamplerDeleter>;

inline Resampler Exact(int32_t in, int32_t out, int32_t channels = 1) {
  dzr_resampler* r = nullptr;
  return dzr_resampler_create_exact(in, out, channels, &r) == DZR_OK ? Resampler(r) : Resampler();
}
inline Resampler Stream(int32_t in, int32_t out, int32_t maxBlock, int32_t channels = 1) {
  dzr_resampler* r = nullptr;
  return dzr_resampler_create_stream(in, out, channels, maxBlock, &r) == DZR_OK ? Resampler(r)
                                                                                : Resampler();
}

// Channel c of a test signal: smooth noise with its own seed.
inline std::vector<std::vector<float>> Channels(int channels, int frames, uint32_t seed) {
  std::vector<std::vector<float>> v;
  for (int c = 0; c < channels; ++c) v.push_back(vqtest::SmoothNoise(frames, seed + 31u * c));
  return v;
}

inline std::vector<float> Interleave(const std::vector<std::vector<float>>& planar) {
  const size_t nch = planar.size(), n = planar.empty() ? 0 : planar[0].size();
  std::vector<float> v(n * nch);
  for (size_t c = 0; c < nch; ++c)
    for (size_t i = 0; i < n; ++i) v[i * nch + c] = planar[c][i];
  return v;
}

// Fills a buffer with a value no conversion gives, to see what was written.
constexpr float kCanary = -12345.0f;

}  // namespace api_test
