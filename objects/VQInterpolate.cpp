#include "VQInterpolate.h"

#include "ObjectBuffer.h"
#include "SampleArray.h"

const InterfaceEntry* CVQInterpolate::InterfaceTable() noexcept {
  using D = CVQInterpolate;
  static const InterfaceEntry table[] = {
      Implements<D, IVQInterpolate>(IID_IVQInterpolate),
      Implements<D, IVQInterpolate>(IID_IDispatch),
      Implements<D, ISupportErrorInfo>(IID_ISupportErrorInfo),
      Implements<D, IProvideClassInfo2>(IID_IProvideClassInfo),
      {nullptr, nullptr},
  };
  return table;
}

HRESULT CVQInterpolate::FinalConstruct() noexcept {
  outputCapacity = 0;
  outputBuffer.reset();
  return S_OK;
}

void CVQInterpolate::FinalRelease() noexcept {
  outputBuffer.reset();
  outputCapacity = 0;
}

bool CVQInterpolate::Evaluate(const float* samples, int32_t n, float p, float* value,
                              bool* tailStored) noexcept {
  // The engine's kernel operations bound every position: below -14 reads as
  // -14 (a window it refuses, history untouched), NaN, infinities and 2^31 or
  // more as a position far beyond the block.
  alignas(32) float coefficients[CResampleEngine::kTaps];
  int32_t firstIndex = 0;
  engine.GetCoefficients(p, &firstIndex, coefficients);
  // Each window past the end appends a block shorter than history to it once
  // more; the block must go in only once.
  const bool pastEnd = static_cast<int64_t>(firstIndex) + CResampleEngine::kTaps > n;
  if (pastEnd && *tailStored) return false;
  const float* window = nullptr;
  if (!engine.GetInputWindow(samples, n, firstIndex, &window)) {
    if (pastEnd) *tailStored = true;
    return false;
  }
  *value = engine.DotProduct(coefficients, window);
  return true;
}

STDMETHODIMP CVQInterpolate::DoBlock(VARIANT InputSamples, VARIANT SamplePositions,
                                     VARIANT* OutputSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    CSampleBlock samples;
    HRESULT hr = samples.Take(InputSamples);
    if (FAILED(hr)) return hr;
    CSampleBlock positions;
    hr = positions.Take(SamplePositions);
    if (FAILED(hr)) return hr;

    const SAFEARRAYBOUND bound = positions.FirstBound();
    CResultArray result;
    hr = result.Create(bound.cElements, bound.lLbound);
    if (FAILED(hr)) return hr;
    float* out = result.Data();
    const int32_t m = positions.Count();
    if (m > 0 && !out) return E_UNEXPECTED;
    bool tailStored = false;
    for (int32_t i = 0; i < m; ++i) {
      float value = 0.0f;
      if (!Evaluate(samples.Data(), samples.Count(), positions.Data()[i], &value, &tailStored))
        value = 0.0f;
      out[i] = value;
    }
    samples.Release();
    positions.Release();
    return result.StoreIn(OutputSamples);
  });
}

STDMETHODIMP CVQInterpolate::_DoBlock(LONG nInSamples, float* pInSamples, LONG nOutSamplePositions,
                                      float* pOutSamplePositions, LONG* nOutSamples,
                                      float** ppOutSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!nOutSamples || !ppOutSamples) {
      if (nOutSamples) *nOutSamples = 0;
      if (ppOutSamples) *ppOutSamples = nullptr;
      return E_POINTER;
    }
    *nOutSamples = 0;
    *ppOutSamples = outputBuffer.get();
    if (nInSamples < 0) return E_INVALIDARG;
    if ((nInSamples > 0 && !pInSamples) || (nOutSamplePositions > 0 && !pOutSamplePositions))
      return E_POINTER;
    if (nOutSamplePositions <= 0) return S_OK;

    std::unique_ptr<float[]> replaced;
    if (nOutSamplePositions > outputCapacity) {
      std::unique_ptr<float[]> grown = AllocateSamples(nOutSamplePositions);
      if (!grown) return E_OUTOFMEMORY;
      // The replaced buffer lives until the call is done: a caller may pass the
      // pointer an earlier call handed out as samples or positions.
      replaced = std::move(outputBuffer);
      outputBuffer = std::move(grown);
      outputCapacity = nOutSamplePositions;
      *ppOutSamples = outputBuffer.get();
    }
    int32_t i = 0;
    bool tailStored = false;
    for (; i < nOutSamplePositions; ++i) {
      float value;
      if (!Evaluate(pInSamples, nInSamples, pOutSamplePositions[i], &value, &tailStored)) break;
      outputBuffer[i] = value;
    }
    *nOutSamples = i;
    return S_OK;
  });
}
