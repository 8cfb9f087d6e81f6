// What the entry points of the C interface share: no exception crosses
// them, the core's statuses become the interface's, and channels move
// between interleaved frames and one block per channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "dozororaviv.h"

namespace dzr_detail {

// Runs f, turning an exception into a status: no memory, or a fault of ours.
template <typename F>
int32_t Barrier(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return DZR_E_NO_MEMORY;
  } catch (...) {
    return DZR_E_INTERNAL;
  }
}

// The core's statuses -1 to -5 have the interface's values; anything else
// below them is the converter's own.
int32_t FromCore(int32_t status);

// Channel counts the handles accept.
inline bool ValidChannels(int32_t channels) {
  return channels >= 1 && channels <= DZR_MAX_CHANNELS;
}

// Whether each of the channels' pointers is there.
template <typename T>
bool AllPresent(T* const* rows, int32_t channels) {
  for (int32_t c = 0; c < channels; ++c)
    if (!rows[c]) return false;
  return true;
}

// Channel c of n interleaved frames, gathered into `into`.
inline const float* Gather(const float* interleaved, int32_t channels, int32_t c, int64_t n,
                           std::vector<float>& into) {
  into.resize(static_cast<size_t>(n));
  const float* src = interleaved + c;
  for (int64_t i = 0; i < n; ++i) into[static_cast<size_t>(i)] = src[i * channels];
  return into.data();
}

// n samples of channel c scattered into interleaved frames.
inline void Scatter(const float* samples, int64_t n, float* interleaved, int32_t channels,
                    int32_t c) {
  float* dst = interleaved + c;
  for (int64_t i = 0; i < n; ++i) dst[i * channels] = samples[i];
}

}  // namespace dzr_detail
