// dzr_upsampler: one two-times stage per channel, fed the same block lengths.
#include <memory>
#include <vector>

#include "ApiSupport.h"
#include "Status.h"
#include "TwoTimesUpSampler.h"

using dzr_detail::AllPresent;
using dzr_detail::Barrier;
using dzr_detail::FromCore;
using dzr_detail::Gather;
using dzr_detail::Scatter;

struct dzr_upsampler {
  int32_t channels = 0;
  std::vector<std::unique_ptr<CTwoTimesUpSampler>> stages;
  std::vector<float> channelIn;
  std::vector<float> channelOut;

  int32_t Process(const float* interleaved, const float* const* planar, int64_t frames,
                  float* outInterleaved, float* const* outPlanar, int64_t capacity,
                  int64_t* written);
  void Restart() {
    for (auto& s : stages) s->Restart();
  }
};

int32_t dzr_upsampler::Process(const float* interleaved, const float* const* planar, int64_t frames,
                               float* outInterleaved, float* const* outPlanar, int64_t capacity,
                               int64_t* written) {
  const int64_t bound = dzr_upsampler_max_output(this, frames);
  if (bound < 0) return static_cast<int32_t>(bound);
  if (capacity < 0) return DZR_E_ARGUMENT;
  if (frames < CTwoTimesUpSampler::kShortestBlock) return DZR_E_TOO_SHORT;
  if (!interleaved && !planar) return DZR_E_NULL;
  if (planar && !AllPresent(planar, channels)) return DZR_E_NULL;
  if (capacity < bound) return DZR_E_CAPACITY;
  if (!outInterleaved && !outPlanar) return DZR_E_NULL;
  if (outPlanar && !AllPresent(outPlanar, channels)) return DZR_E_NULL;

  const auto n = static_cast<int32_t>(frames);
  int32_t count = -1;
  for (int32_t c = 0; c < channels; ++c) {
    const float* x = planar ? planar[c] : Gather(interleaved, channels, c, n, channelIn);
    float* y;
    if (outPlanar) {
      y = outPlanar[c];
    } else {
      channelOut.resize(static_cast<size_t>(bound));
      y = channelOut.data();
    }
    int32_t produced = 0;
    const int32_t status = stages[c]->DoBlock(n, x, &produced, y);
    // Every stage takes the same lengths: a later channel cannot refuse what
    // the first took, short of a fault.
    if (status != VQStatus::kOk || (count >= 0 && produced != count)) {
      if (c > 0) Restart();
      return c > 0 ? DZR_E_INTERNAL : FromCore(status);
    }
    count = produced;
    if (!outPlanar) Scatter(channelOut.data(), produced, outInterleaved, channels, c);
  }
  *written = count;
  return DZR_OK;
}

extern "C" {

DZR_API int32_t dzr_upsampler_create(int32_t channels, dzr_upsampler** out) {
  if (!out) return DZR_E_NULL;
  *out = nullptr;
  if (!dzr_detail::ValidChannels(channels)) return DZR_E_ARGUMENT;
  return Barrier([&] {
    auto u = std::make_unique<dzr_upsampler>();
    u->channels = channels;
    for (int32_t c = 0; c < channels; ++c) {
      u->stages.push_back(std::make_unique<CTwoTimesUpSampler>());
      const int32_t status = u->stages.back()->Initialize();
      if (status != VQStatus::kOk)
        return status == VQStatus::kBuildFailed ? DZR_E_BUILD : FromCore(status);
    }
    *out = u.release();
    return DZR_OK;
  });
}

DZR_API void dzr_upsampler_destroy(dzr_upsampler* u) {
  delete u;
}

DZR_API int32_t dzr_upsampler_channels(const dzr_upsampler* u) {
  return u ? u->channels : DZR_E_NULL;
}

DZR_API int64_t dzr_upsampler_min_block(void) {
  return CTwoTimesUpSampler::kShortestBlock;
}

DZR_API int64_t dzr_upsampler_max_output(const dzr_upsampler* u, int64_t frames) {
  if (!u) return DZR_E_NULL;
  if (frames < 0 || frames > INT32_MAX / 2) return DZR_E_ARGUMENT;
  return 2 * frames;
}

DZR_API int32_t dzr_upsampler_process_interleaved(dzr_upsampler* u, const float* in, int64_t frames,
                                                  float* out, int64_t capacity, int64_t* written) {
  if (written) *written = 0;
  if (!u || !written) return DZR_E_NULL;
  return Barrier([&] { return u->Process(in, nullptr, frames, out, nullptr, capacity, written); });
}

DZR_API int32_t dzr_upsampler_process_planar(dzr_upsampler* u, const float* const* in,
                                             int64_t frames, float* const* out, int64_t capacity,
                                             int64_t* written) {
  if (written) *written = 0;
  if (!u || !written) return DZR_E_NULL;
  if (frames > 0 && !in) return DZR_E_NULL;
  return Barrier([&] { return u->Process(nullptr, in, frames, nullptr, out, capacity, written); });
}

DZR_API int32_t dzr_upsampler_reset(dzr_upsampler* u) {
  if (!u) return DZR_E_NULL;
  u->Restart();
  return DZR_OK;
}

}  // extern "C"
