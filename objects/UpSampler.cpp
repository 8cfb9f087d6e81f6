#include "UpSampler.h"

#include "ObjectBuffer.h"
#include "ObjectStatus.h"
#include "ResultArray.h"
#include "SampleBlock.h"

const InterfaceEntry* CUpSampler::InterfaceTable() noexcept {
  using D = CUpSampler;
  static const InterfaceEntry table[] = {
      Implements<D, IUpSampler>(IID_IUpSampler),
      Implements<D, IUpSampler>(IID_IDispatch),
      Implements<D, IProvideClassInfo2>(IID_IProvideClassInfo),
      {nullptr, nullptr},
  };
  return table;
}

HRESULT CUpSampler::FinalConstruct() noexcept {
  outputCapacity = 0;
  outputBuffer.reset();
  return S_OK;
}

void CUpSampler::FinalRelease() noexcept {
  outputBuffer.reset();
  outputCapacity = 0;
}

STDMETHODIMP CUpSampler::Initialize() noexcept {
  return ComMethod([&]() -> HRESULT {
    const HRESULT hr = ConfigurationResult(stage.Initialize());
    if (FAILED(hr)) return hr;
    outputBuffer.reset();
    outputCapacity = 0;
    return S_OK;
  });
}

STDMETHODIMP CUpSampler::GetMinimumNofInputSamples(LONG* pVal) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pVal) return E_INVALIDARG;
    *pVal = stage.GetNofTaps();
    return S_OK;
  });
}

HRESULT CUpSampler::GrowBuffer(int32_t n, std::unique_ptr<float[]>* pReplaced) noexcept {
  const int32_t needed = CTwoTimesUpSampler::GetOutputRoom(n);
  if (needed < 0) return BlockResult(needed);
  if (needed <= outputCapacity) return S_OK;
  std::unique_ptr<float[]> grown = AllocateSamples(needed);
  if (!grown) return E_OUTOFMEMORY;
  // The replaced buffer lives until the block is done: a caller may pass
  // the pointer an earlier _DoBlock handed out as this block's input.
  *pReplaced = std::move(outputBuffer);
  outputBuffer = std::move(grown);
  outputCapacity = needed;
  return S_OK;
}

STDMETHODIMP CUpSampler::DoBlock(VARIANT InSamples, VARIANT* pOutSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    CSampleBlock block;
    HRESULT hr = block.Take(InSamples);
    if (FAILED(hr)) return hr;
    std::unique_ptr<float[]> replaced;
    hr = GrowBuffer(block.Count(), &replaced);
    if (FAILED(hr)) return hr;
    int32_t count = 0;
    const int32_t status = stage.DoBlock(block.Count(), block.Data(), &count, outputBuffer.get());
    block.Release();
    hr = BlockResult(status);
    if (FAILED(hr)) return hr;
    return StoreSamples(outputBuffer.get(), count, pOutSamples);
  });
}

STDMETHODIMP CUpSampler::_DoBlock(LONG NoOfInSamples, float* pInSamples, LONG* pNoOfOutSamples,
                                  float** ppOutSamples) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pNoOfOutSamples || !ppOutSamples) return E_POINTER;
    if (NoOfInSamples > 0 && !pInSamples) return E_POINTER;
    std::unique_ptr<float[]> replaced;
    HRESULT hr = GrowBuffer(NoOfInSamples, &replaced);
    if (FAILED(hr)) return hr;
    int32_t count = 0;
    hr = BlockResult(stage.DoBlock(NoOfInSamples, pInSamples, &count, outputBuffer.get()));
    if (FAILED(hr)) return hr;
    *pNoOfOutSamples = count;
    *ppOutSamples = outputBuffer.get();
    return S_OK;
  });
}
