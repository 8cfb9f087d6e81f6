#include "VQInterpolate.h"

#include "InterpolatorStream.h"
#include "ObjectBuffer.h"
#include "ObjectStatus.h"
#include "ResultArray.h"
#include "SampleBlock.h"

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
    hr = EvaluationResult(CInterpolatorStream::EvaluateEvery(
        engine, samples.Data(), samples.Count(), positions.Data(), m, out));
    if (FAILED(hr)) return hr;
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
    const int32_t count = CInterpolatorStream::EvaluateUntilOutOfReach(
        engine, pInSamples, nInSamples, pOutSamplePositions, nOutSamplePositions,
        outputBuffer.get());
    const HRESULT hr = EvaluationResult(count);
    if (FAILED(hr)) return hr;
    *nOutSamples = count;
    return S_OK;
  });
}
