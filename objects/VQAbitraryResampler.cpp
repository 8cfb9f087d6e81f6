#include "VQAbitraryResampler.h"

#include "ObjectBuffer.h"
#include "ObjectStatus.h"
#include "ResultArray.h"
#include "SampleBlock.h"

CVQAbitraryResampler::CVQAbitraryResampler() noexcept {
  BindConnectionPoints({&IID_IPropertyNotifySink, &DIID__IVQAbitraryResamplerEvents});
}

const InterfaceEntry* CVQAbitraryResampler::InterfaceTable() noexcept {
  using D = CVQAbitraryResampler;
  static const InterfaceEntry table[] = {
      Implements<D, IVQAbitraryResampler>(IID_IVQAbitraryResampler),
      Implements<D, IVQAbitraryResampler>(IID_IDispatch),
      Implements<D, IConnectionPointContainer>(IID_IConnectionPointContainer),
      Implements<D, ISupportErrorInfo>(IID_ISupportErrorInfo),
      Implements<D, IProvideClassInfo2>(IID_IProvideClassInfo2),
      Implements<D, IProvideClassInfo2>(IID_IProvideClassInfo),
      {nullptr, nullptr},
  };
  return table;
}

HRESULT CVQAbitraryResampler::FinalConstruct() noexcept {
  outputCapacity = 0;
  outputBuffer.reset();
  bufferFitsEngine = false;
  return S_OK;
}

void CVQAbitraryResampler::FinalRelease() noexcept {
  outputBuffer.reset();
  outputCapacity = 0;
}

STDMETHODIMP CVQAbitraryResampler::Initialize(LONG InputSampleRate, LONG OutputSampleRate,
                                              LONG maxNofInputSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    // A failed configuration leaves the engine unconfigured; the old buffer
    // stays, but no block may be written into it for the new settings.
    bufferFitsEngine = false;
    const int32_t status =
        engine.Initialize(InputSampleRate, OutputSampleRate, 3, 0, maxNofInputSamples);
    const HRESULT hr = ConfigurationResult(status);
    if (FAILED(hr)) return hr;

    const int32_t capacity = engine.GetMaximumNofOutputSamples(maxNofInputSamples);
    if (capacity < 0) return E_FAIL;
    std::unique_ptr<float[]> buffer = AllocateSamples(capacity);
    if (!buffer) return E_OUTOFMEMORY;
    outputBuffer = std::move(buffer);
    outputCapacity = capacity;
    bufferFitsEngine = true;
    return S_OK;
  });
}

STDMETHODIMP CVQAbitraryResampler::GetMinimumNofInputSamples(LONG RequiredNoOfOutputSamples,
                                                             LONG* pVal) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = engine.GetMinimumNofInputSamples(RequiredNoOfOutputSamples);
    return S_OK;
  });
}

STDMETHODIMP CVQAbitraryResampler::GetMaximumNofOutputSamples(LONG NoOfInputSamples,
                                                              LONG* pVal) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = engine.GetMaximumNofOutputSamples(NoOfInputSamples);
    return S_OK;
  });
}

STDMETHODIMP CVQAbitraryResampler::Reset(LONG* pVal) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The configuration stays, so the buffer still fits it and is kept.
    *pVal = engine.Reset();
    return S_OK;
  });
}

int32_t CVQAbitraryResampler::ProcessBlock(int32_t n, const float* samples,
                                           int32_t* pCount) noexcept {
  *pCount = 0;
  if (!bufferFitsEngine) return VQStatus::kNotInitialised;
  const int32_t status = engine.DoBlock(n, samples, pCount, outputBuffer.get());
  return status;
}

STDMETHODIMP CVQAbitraryResampler::DoBlock(VARIANT InSamples, VARIANT* pOutSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    CSampleBlock block;
    HRESULT hr = block.Take(InSamples);
    if (FAILED(hr)) return hr;
    int32_t count = 0;
    const int32_t status = ProcessBlock(block.Count(), block.Data(), &count);
    block.Release();
    hr = BlockResult(status);
    if (FAILED(hr)) return hr;
    return StoreSamples(outputBuffer.get(), count, pOutSamples);
  });
}

STDMETHODIMP CVQAbitraryResampler::_DoBlock(LONG NoOfInSamples, float* pInSamples,
                                            LONG* pNoOfOutSamples, float** ppOutSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pNoOfOutSamples || !ppOutSamples) {
      if (pNoOfOutSamples) *pNoOfOutSamples = 0;
      if (ppOutSamples) *ppOutSamples = nullptr;
      return E_POINTER;
    }
    *ppOutSamples = outputBuffer.get();
    *pNoOfOutSamples = 0;
    int32_t count = 0;
    ProcessBlock(NoOfInSamples, pInSamples, &count);
    *pNoOfOutSamples = count;
    return S_OK;
  });
}
