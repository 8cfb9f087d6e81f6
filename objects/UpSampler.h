// CUpSampler: doubles the rate of a stream of singles with the streaming
// two-times stage (fixed 49-tap lowpass; its stream rules are
// CTwoTimesUpSampler's). The output buffer follows the blocks: it grows to 2n
// for a block of n longer than any before, whether the stage then takes the
// block or not, and only Initialize releases it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "TwoTimesUpSampler.h"
#include "com/ClassInfo.h"
#include "com/ComObject.h"
#include "com/DispatchImpl.h"
#include "doZororaviv.h"

class CUpSampler : public ComObjectRoot<CUpSampler>,
                   public DispatchImpl<IUpSampler, &IID_IUpSampler, &LIBID_DOZororaviv>,
                   public ProvideClassInfoImpl<&CLSID_CUpSampler, nullptr, &LIBID_DOZororaviv> {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept;

  HRESULT FinalConstruct() noexcept;
  void FinalRelease() noexcept;

  STDMETHODIMP Initialize() noexcept override;
  STDMETHODIMP GetMinimumNofInputSamples(LONG* pVal) noexcept override;
  STDMETHODIMP DoBlock(VARIANT InSamples, VARIANT* pOutSamples) noexcept override;
  STDMETHODIMP _DoBlock(LONG NoOfInSamples, float* pInSamples, LONG* pNoOfOutSamples,
                        float** ppOutSamples) noexcept override;

 private:
  // Grows outputBuffer to the stage's room for n samples when needed, handing
  // the buffer it replaces to *pReplaced: S_OK, E_FAIL for a count that has no
  // room (negative, or 2n beyond 32 bits), E_OUTOFMEMORY with the buffer
  // unchanged.
  HRESULT GrowBuffer(int32_t n, std::unique_ptr<float[]>* pReplaced) noexcept;

  CTwoTimesUpSampler stage;
  int32_t outputCapacity = 0;
  std::unique_ptr<float[]> outputBuffer;
};
