// Output values for outputs placed one by one: output k is read at block
// position index[k] + fraction[k], where index counts whole samples from the
// block's first one and fraction lies in [0, 1]. Its window starts at
// index[k] + trunc(fraction[k]) - 6 and lies inside the block. Each value
// has the bits of GetCoefficients(fraction[k]), the window moved by index[k],
// and DotProduct: the same arithmetic as the runs of KernelBatch.h, only the
// positions come from the caller, who can keep them exact.
//
// Each path runs the code of its runs (KernelBatchScalar.cpp, KernelLanes.h)
// with the caller's positions. A fraction below 1 need not be a multiple of
// 2^-21, so no path forms a coefficient with a single-precision fused
// multiply-add: every path takes the double form for placed outputs.
#pragma once

#include <cstdint>

#include "KernelBatch.h"

namespace kernel_batch {

struct PlacedJob {
  const float* block;
  const int32_t* index;   // count whole-sample offsets from block
  const float* fraction;  // count fractions in [0, 1]
  int32_t count;
  float* out;  // count values
  // Channels read at the same positions, as for Job: with channels > 1,
  // blocks[c] and outs[c] stand for block and out of channel c.
  int32_t channels = 1;
  const float* const* blocks = nullptr;
  float* const* outs = nullptr;
};

using PlacedFn = void (*)(const Tables&, const PlacedJob&);

void RunPlacedScalar(const Tables& tables, const PlacedJob& job);
void RunPlacedSse2(const Tables& tables, const PlacedJob& job);
void RunPlacedAvx2(const Tables& tables, const PlacedJob& job);
void RunPlacedAvx512(const Tables& tables, const PlacedJob& job);
// The AVX-512 path's lanes with plain arrays, for tests (see RunWide).
void RunPlacedWide(const Tables& tables, const PlacedJob& job);

// The function of a path this CPU supports (nspPathSupported); the scalar one otherwise.
PlacedFn PlacedFunction(Path path);

}  // namespace kernel_batch
