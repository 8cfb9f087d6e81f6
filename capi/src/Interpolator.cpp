// dzr_interpolator: one interpolator stream per channel, all evaluated at the
// same positions, so they stop at the same place.
#include <memory>
#include <vector>

#include "ApiSupport.h"
#include "InterpolatorStream.h"

using dzr_detail::AllPresent;
using dzr_detail::Barrier;
using dzr_detail::Gather;
using dzr_detail::Scatter;

struct dzr_interpolator {
  int32_t channels = 0;
  std::vector<std::unique_ptr<CInterpolatorStream>> streams;
  std::vector<float> channelIn;
  std::vector<float> channelOut;

  int32_t Process(const float* interleaved, const float* const* planar, int64_t frames,
                  const float* positions, int64_t npositions, int32_t rule, float* outInterleaved,
                  float* const* outPlanar, int64_t capacity, int64_t* written);
};

int32_t dzr_interpolator::Process(const float* interleaved, const float* const* planar,
                                  int64_t frames, const float* positions, int64_t npositions,
                                  int32_t rule, float* outInterleaved, float* const* outPlanar,
                                  int64_t capacity, int64_t* written) {
  if (frames < 0 || npositions < 0 || capacity < 0) return DZR_E_ARGUMENT;
  if (frames > INT32_MAX || npositions > INT32_MAX) return DZR_E_ARGUMENT;
  if (rule != DZR_STOP_AT_REACH && rule != DZR_ZERO_OUT_OF_REACH) return DZR_E_ARGUMENT;
  if (frames > 0) {
    if (!interleaved && !planar) return DZR_E_NULL;
    if (planar && !AllPresent(planar, channels)) return DZR_E_NULL;
  }
  if (npositions == 0) return DZR_OK;
  if (!positions) return DZR_E_NULL;
  if (capacity < npositions) return DZR_E_CAPACITY;
  if (!outInterleaved && !outPlanar) return DZR_E_NULL;
  if (outPlanar && !AllPresent(outPlanar, channels)) return DZR_E_NULL;

  const auto n = static_cast<int32_t>(frames);
  const auto m = static_cast<int32_t>(npositions);
  int32_t evaluated = -1;
  for (int32_t c = 0; c < channels; ++c) {
    const float* x = nullptr;
    if (n > 0) x = planar ? planar[c] : Gather(interleaved, channels, c, n, channelIn);
    float* y;
    if (outPlanar) {
      y = outPlanar[c];
    } else {
      channelOut.resize(static_cast<size_t>(m));
      y = channelOut.data();
    }
    CInterpolatorStream& s = *streams[c];
    int32_t count;
    if (rule == DZR_STOP_AT_REACH) {
      count = s.EvaluateUntilOutOfReach(x, n, positions, m, y);
    } else {
      count = s.EvaluateEvery(x, n, positions, m, y);
      if (count == 0) count = m;
    }
    // Reach depends on the positions and the block length alone; a guard only.
    if (count < 0 || (evaluated >= 0 && count != evaluated)) return DZR_E_INTERNAL;
    evaluated = count;
    if (!outPlanar) Scatter(channelOut.data(), count, outInterleaved, channels, c);
  }
  *written = evaluated;
  return DZR_OK;
}

extern "C" {

DZR_API int32_t dzr_interpolator_create(int32_t channels, dzr_interpolator** out) {
  if (!out) return DZR_E_NULL;
  *out = nullptr;
  if (!dzr_detail::ValidChannels(channels)) return DZR_E_ARGUMENT;
  return Barrier([&] {
    auto p = std::make_unique<dzr_interpolator>();
    p->channels = channels;
    for (int32_t c = 0; c < channels; ++c)
      p->streams.push_back(std::make_unique<CInterpolatorStream>());
    *out = p.release();
    return DZR_OK;
  });
}

DZR_API void dzr_interpolator_destroy(dzr_interpolator* p) {
  delete p;
}

DZR_API int32_t dzr_interpolator_channels(const dzr_interpolator* p) {
  return p ? p->channels : DZR_E_NULL;
}

DZR_API int32_t dzr_interpolator_process_interleaved(dzr_interpolator* p, const float* in,
                                                     int64_t frames, const float* positions,
                                                     int64_t npositions, int32_t rule, float* out,
                                                     int64_t capacity, int64_t* written) {
  if (written) *written = 0;
  if (!p || !written) return DZR_E_NULL;
  return Barrier([&] {
    return p->Process(in, nullptr, frames, positions, npositions, rule, out, nullptr, capacity,
                      written);
  });
}

DZR_API int32_t dzr_interpolator_process_planar(dzr_interpolator* p, const float* const* in,
                                                int64_t frames, const float* positions,
                                                int64_t npositions, int32_t rule, float* const* out,
                                                int64_t capacity, int64_t* written) {
  if (written) *written = 0;
  if (!p || !written) return DZR_E_NULL;
  if (frames > 0 && !in) return DZR_E_NULL;
  return Barrier([&] {
    return p->Process(nullptr, in, frames, positions, npositions, rule, nullptr, out, capacity,
                      written);
  });
}

DZR_API int32_t dzr_interpolator_reset(dzr_interpolator* p) {
  if (!p) return DZR_E_NULL;
  for (auto& s : p->streams) s->Reset();
  return DZR_OK;
}

}  // extern "C"
