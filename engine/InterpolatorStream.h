// CInterpolatorStream: values of a stream of single-precision samples at
// fractional positions the caller chooses, block by block, with the 14-tap
// kernel. The last 13 samples of a block carry into the next, so positions
// between -7 and 0 read across the block edge as if the blocks were one.
//
// Reach. A position p of a block of n samples is in reach when -7 <= p < n - 7
// (its window is samples floor(p) - 6 to floor(p) + 7). Positions below -7 are
// out of reach and leave the history alone; positions at or beyond n - 7,
// infinities, NaN and positions beyond 32 bits are out of reach and store the
// block's tail in the history, once per call (a block shorter than 13 keeps
// the stream's newest 13 samples). Nothing outside the block and the history
// is read.
//
// Two ways through a call: EvaluateUntilOutOfReach stops at the first
// position out of reach (the streaming rule: the caller passes the next block
// with the remaining positions reduced by n); EvaluateEvery gives 0.0 for
// every position out of reach and goes on.
//
// Where the stream lives. An object of this class keeps its stream in a kernel
// of its own. The static forms apply the same rules to a stream kept in an
// engine that is never initialised (its window rules are then the streaming
// ones, and its history carries the stream), for holders whose state is such
// an engine.
#pragma once

#include <cstdint>

#include "ResampleKernel.h"

class CResampleEngine;

class CInterpolatorStream {
 public:
  CInterpolatorStream() = default;
  CInterpolatorStream(const CInterpolatorStream&) = delete;
  CInterpolatorStream& operator=(const CInterpolatorStream&) = delete;

  // The number of positions evaluated into pOut before the first out of
  // reach, or -5 (a negative count, or a missing pointer for a non-zero
  // count), with nothing read or changed.
  int32_t EvaluateUntilOutOfReach(const float* pSamples, int32_t nofSamples,
                                  const float* pPositions, int32_t nofPositions, float* pOut);
  // One value per position into pOut, 0.0 for those out of reach; 0 or -5 as above.
  int32_t EvaluateEvery(const float* pSamples, int32_t nofSamples, const float* pPositions,
                        int32_t nofPositions, float* pOut);
  // Back to a new stream: the history is zeros again.
  void Reset();

  // The same two calls on the stream an engine that is never initialised keeps.
  static int32_t EvaluateUntilOutOfReach(CResampleEngine& engine, const float* pSamples,
                                         int32_t nofSamples, const float* pPositions,
                                         int32_t nofPositions, float* pOut);
  static int32_t EvaluateEvery(CResampleEngine& engine, const float* pSamples, int32_t nofSamples,
                               const float* pPositions, int32_t nofPositions, float* pOut);

 private:
  CResampleKernel kernel;
};
