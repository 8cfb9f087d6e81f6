// What every entry point of the C interface shares: no exception crosses it,
// and the core's statuses become the interface's.
#pragma once

#include <cstdint>
#include <new>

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

}  // namespace dzr_detail
