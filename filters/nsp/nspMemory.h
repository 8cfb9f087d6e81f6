// Owners for what the FIR library hands out: a filter state and a sample buffer
// are released by their owner's destructor, on every path.
#pragma once

#include <memory>
#include <new>

#include "nsp.h"

struct NspFirStateDeleter {
  void operator()(NSPFirState* state) const {
    nspFirFree(state);
    delete state;
  }
};
using NspFirStatePtr = std::unique_ptr<NSPFirState, NspFirStateDeleter>;

struct NspSamplesDeleter {
  void operator()(float* samples) const { nspFree(samples); }
};
using NspSamplesPtr = std::unique_ptr<float[], NspSamplesDeleter>;

// An empty state record (null when there is no memory for it), to be set up
// with nspsFirInit or nspsFirInitMr.
inline NspFirStatePtr nspMakeFirState() {
  return NspFirStatePtr(new (std::nothrow) NSPFirState{});
}
// A buffer of length samples from nspsMalloc; null when nspsMalloc gives none.
inline NspSamplesPtr nspMakeSamples(int length) {
  return NspSamplesPtr(nspsMalloc(length));
}
