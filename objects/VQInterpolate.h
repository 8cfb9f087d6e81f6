// CVQInterpolate: evaluates blocks of singles at fractional positions chosen
// by the caller. The stream is the engine's: it is never initialised, so its
// kernel operations follow the streaming window rules and its history carries
// the end of one block into the next. The rules of reach are
// CInterpolatorStream's: DoBlock gives 0.0 for a position out of reach,
// _DoBlock stops there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ResampleEngine.h"
#include "com/ClassInfo.h"
#include "com/ComObject.h"
#include "com/DispatchImpl.h"
#include "com/SupportErrorInfo.h"
#include "doZororaviv.h"

class CVQInterpolate
    : public ComObjectRoot<CVQInterpolate>,
      public DispatchImpl<IVQInterpolate, &IID_IVQInterpolate, &LIBID_DOZororaviv>,
      public SupportErrorInfoImpl<&IID_IVQInterpolate>,
      public ProvideClassInfoImpl<&CLSID_CVQInterpolate, nullptr, &LIBID_DOZororaviv> {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept;

  HRESULT FinalConstruct() noexcept;
  void FinalRelease() noexcept;

  STDMETHODIMP DoBlock(VARIANT InputSamples, VARIANT SamplePositions,
                       VARIANT* OutputSamples) noexcept override;
  STDMETHODIMP _DoBlock(LONG nInSamples, float* pInSamples, LONG nOutSamplePositions,
                        float* pOutSamplePositions, LONG* nOutSamples,
                        float** ppOutSamples) noexcept override;

 private:
  // The stream: kernel tables, window and history; never initialised.
  CResampleEngine engine;
  int32_t outputCapacity = 0;
  std::unique_ptr<float[]> outputBuffer;
};
