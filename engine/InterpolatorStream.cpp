#include "InterpolatorStream.h"

#include "ResampleEngine.h"
#include "Status.h"

namespace {

// A kernel of the stream's own, with the streaming window rules: the kernel
// operations under the names and signatures an engine gives them.
class COwnKernel {
 public:
  explicit COwnKernel(CResampleKernel& kernel) : kernel(kernel) {}
  void GetCoefficients(float position, int32_t* pFirstIndex, float* pCoefficients) const {
    kernel.GetCoefficients(position, pFirstIndex, pCoefficients);
  }
  int32_t GetInputWindow(const float* samples, int32_t count, int32_t firstIndex,
                         const float** ppWindow) {
    return kernel.GetInputWindow(samples, count, firstIndex, false, 0, ppWindow);
  }
  float DotProduct(const float* pCoefficients, const float* pWindow) const {
    return kernel.DotProduct(pCoefficients, pWindow);
  }

 private:
  CResampleKernel& kernel;
};

bool Valid(const float* pSamples, int32_t nofSamples, const float* pPositions, int32_t nofPositions,
           const float* pOut) {
  if (nofSamples < 0 || nofPositions < 0) return false;
  if (nofSamples > 0 && !pSamples) return false;
  return nofPositions == 0 || (pPositions && pOut);
}

// The value at p, false when p is out of reach; *tailStored tells whether an
// earlier position of the call stored the block's tail already.
template <class Kernel>
bool Evaluate(Kernel& kernel, const float* pSamples, int32_t n, float p, float* pValue,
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
  if (!kernel.GetInputWindow(pSamples, n, firstIndex, &window)) {
    if (pastEnd) *tailStored = true;
    return false;
  }
  *pValue = kernel.DotProduct(coefficients, window);
  return true;
}

template <class Kernel>
int32_t UntilOutOfReach(Kernel& kernel, const float* pSamples, int32_t nofSamples,
                        const float* pPositions, int32_t nofPositions, float* pOut) {
  if (!Valid(pSamples, nofSamples, pPositions, nofPositions, pOut)) return VQStatus::kBadArgument;
  bool tailStored = false;
  int32_t i = 0;
  for (; i < nofPositions; ++i) {
    float value = 0.0f;
    if (!Evaluate(kernel, pSamples, nofSamples, pPositions[i], &value, &tailStored)) break;
    pOut[i] = value;
  }
  return i;
}

template <class Kernel>
int32_t Every(Kernel& kernel, const float* pSamples, int32_t nofSamples, const float* pPositions,
              int32_t nofPositions, float* pOut) {
  if (!Valid(pSamples, nofSamples, pPositions, nofPositions, pOut)) return VQStatus::kBadArgument;
  bool tailStored = false;
  for (int32_t i = 0; i < nofPositions; ++i) {
    float value = 0.0f;
    if (!Evaluate(kernel, pSamples, nofSamples, pPositions[i], &value, &tailStored)) value = 0.0f;
    pOut[i] = value;
  }
  return VQStatus::kOk;
}

}  // namespace

int32_t CInterpolatorStream::EvaluateUntilOutOfReach(const float* pSamples, int32_t nofSamples,
                                                     const float* pPositions, int32_t nofPositions,
                                                     float* pOut) {
  COwnKernel own(kernel);
  return UntilOutOfReach(own, pSamples, nofSamples, pPositions, nofPositions, pOut);
}

int32_t CInterpolatorStream::EvaluateEvery(const float* pSamples, int32_t nofSamples,
                                           const float* pPositions, int32_t nofPositions,
                                           float* pOut) {
  COwnKernel own(kernel);
  return Every(own, pSamples, nofSamples, pPositions, nofPositions, pOut);
}

void CInterpolatorStream::Reset() {
  kernel.ClearHistory();
}

int32_t CInterpolatorStream::EvaluateUntilOutOfReach(CResampleEngine& engine, const float* pSamples,
                                                     int32_t nofSamples, const float* pPositions,
                                                     int32_t nofPositions, float* pOut) {
  return UntilOutOfReach(engine, pSamples, nofSamples, pPositions, nofPositions, pOut);
}

int32_t CInterpolatorStream::EvaluateEvery(CResampleEngine& engine, const float* pSamples,
                                           int32_t nofSamples, const float* pPositions,
                                           int32_t nofPositions, float* pOut) {
  return Every(engine, pSamples, nofSamples, pPositions, nofPositions, pOut);
}
