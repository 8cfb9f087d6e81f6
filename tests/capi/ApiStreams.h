// The object digest streams through the C interface (the streams of
// tests/objects/CoreStreams.h), for the digest tests and the path test.
#pragma once

#include <cstdint>
#include <vector>

#include "ApiTestKit.h"
#include "CoreStreams.h"

namespace api_test {

// The objects' digests of their streams (tests/objects).
constexpr uint64_t kResamplerDigest = 0xfcc240495aaa5725ull;
constexpr uint64_t kUpSamplerDigest = 0x91da0f7da1e9e1bcull;
constexpr uint64_t kInterpolatorDigest = 0x67f37c19f1b0bb04ull;

// The resampler object's streams through stream timing; 0 on a failure.
inline uint64_t StreamResamplerDigest() {
  using namespace core_streams;
  const std::vector<float> signal = Noise(kResamplerSignal, 3);
  Digest d;
  for (const ResamplerStream& s : kResamplerStreams) {
    Resampler r = Stream(s.in, s.out, s.maxBlock);
    if (!r) return 0;
    const int64_t shortest = dzr_resampler_min_input(r.get(), 0);
    const std::vector<int> sizes = ResamplerBlocks(s, static_cast<int32_t>(shortest));
    std::vector<float> out(static_cast<size_t>(dzr_resampler_max_output(r.get(), 0)));
    const auto capacity = static_cast<int64_t>(out.size());
    size_t at = 0;
    for (size_t b = 0; b <= sizes.size(); ++b) {
      const int n = b < sizes.size() ? sizes[b] : 0;
      int64_t written = -1;
      const int32_t status =
          n ? dzr_resampler_process_interleaved(r.get(), signal.data() + at, n, out.data(),
                                                capacity, &written)
            : dzr_resampler_flush_interleaved(r.get(), out.data(), capacity, &written);
      if (status != DZR_OK) return 0;
      d.Add(out.data(), static_cast<int32_t>(written));
      at += n;
    }
  }
  return d.h;
}

inline uint64_t UpSamplerDigest() {
  using namespace core_streams;
  const std::vector<float> signal = Noise(kUpSamplerSignal, 4);
  dzr_upsampler* handle = nullptr;
  if (dzr_upsampler_create(1, &handle) != DZR_OK) return 0;
  UpSampler u(handle);
  std::vector<float> out(3000);
  Digest d;
  size_t at = 0;
  for (int n : UpSamplerBlocks()) {
    int64_t written = -1;
    if (dzr_upsampler_process_interleaved(u.get(), signal.data() + at, n, out.data(), 3000,
                                          &written) != DZR_OK)
      return 0;
    d.Add(out.data(), static_cast<int32_t>(written));
    at += n;
  }
  return d.h;
}

inline uint64_t InterpolatorDigest() {
  using namespace core_streams;
  const std::vector<float> signal = Noise(kInterpolatorSignal, 5);
  dzr_interpolator* handle = nullptr;
  if (dzr_interpolator_create(1, &handle) != DZR_OK) return 0;
  Interpolator p(handle);
  Digest d;
  int64_t j = 0, at = 0;
  for (int n : InterpolatorBlocks()) {
    const std::vector<float> q = OwedPositions(j, at, n);
    std::vector<float> out(q.size());
    int64_t written = -1;
    if (dzr_interpolator_process_interleaved(
            p.get(), signal.data() + at, n, q.data(), static_cast<int64_t>(q.size()),
            DZR_STOP_AT_REACH, out.data(), static_cast<int64_t>(out.size()), &written) != DZR_OK)
      return 0;
    d.Add(out.data(), static_cast<int32_t>(written));
    j += written;
    at += n;
  }
  return d.h;
}

}  // namespace api_test
