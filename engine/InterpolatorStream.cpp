#include "InterpolatorStream.h"

#include "Status.h"

bool CInterpolatorStream::Valid(const float* pSamples, int32_t nofSamples, const float* pPositions,
                                int32_t nofPositions, const float* pOut) {
  if (nofSamples < 0 || nofPositions < 0) return false;
  if (nofSamples > 0 && !pSamples) return false;
  return nofPositions == 0 || (pPositions && pOut);
}

bool CInterpolatorStream::Evaluate(const float* pSamples, int32_t n, float p, float* pValue,
                                   bool* tailStored) {
  // The kernel bounds every position: below -14 reads as -14 (a window it
  // refuses, history untouched), NaN, infinities and 2^31 or more as a
  // position far beyond the block.
  alignas(32) float coefficients[CResampleKernel::kTaps];
  int32_t firstIndex = 0;
  kernel.GetCoefficients(p, &firstIndex, coefficients);
  // Each window past the end would append a block shorter than the history
  // to it once more; the block goes in only once.
  const bool pastEnd = static_cast<int64_t>(firstIndex) + CResampleKernel::kTaps > n;
  if (pastEnd && *tailStored) return false;
  const float* window = nullptr;
  if (!kernel.GetInputWindow(pSamples, n, firstIndex, false, 0, &window)) {
    if (pastEnd) *tailStored = true;
    return false;
  }
  *pValue = kernel.DotProduct(coefficients, window);
  return true;
}

int32_t CInterpolatorStream::EvaluateUntilOutOfReach(const float* pSamples, int32_t nofSamples,
                                                     const float* pPositions, int32_t nofPositions,
                                                     float* pOut) {
  if (!Valid(pSamples, nofSamples, pPositions, nofPositions, pOut)) return VQStatus::kBadArgument;
  bool tailStored = false;
  int32_t i = 0;
  for (; i < nofPositions; ++i) {
    float value = 0.0f;
    if (!Evaluate(pSamples, nofSamples, pPositions[i], &value, &tailStored)) break;
    pOut[i] = value;
  }
  return i;
}

int32_t CInterpolatorStream::EvaluateEvery(const float* pSamples, int32_t nofSamples,
                                           const float* pPositions, int32_t nofPositions,
                                           float* pOut) {
  if (!Valid(pSamples, nofSamples, pPositions, nofPositions, pOut)) return VQStatus::kBadArgument;
  bool tailStored = false;
  for (int32_t i = 0; i < nofPositions; ++i) {
    float value = 0.0f;
    if (!Evaluate(pSamples, nofSamples, pPositions[i], &value, &tailStored)) value = 0.0f;
    pOut[i] = value;
  }
  return VQStatus::kOk;
}

void CInterpolatorStream::Reset() {
  kernel.ClearHistory();
}
