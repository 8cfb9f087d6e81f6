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
#pragma once

#include <cstdint>

#include "ResampleKernel.h"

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

 private:
  static bool Valid(const float* pSamples, int32_t nofSamples, const float* pPositions,
                    int32_t nofPositions, const float* pOut);
  // The value at p, false when p is out of reach; *tailStored tells whether an
  // earlier position of the call stored the block's tail already.
  bool Evaluate(const float* pSamples, int32_t n, float p, float* pValue, bool* tailStored);

  CResampleKernel kernel;
};
