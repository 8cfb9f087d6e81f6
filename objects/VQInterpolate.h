// CVQInterpolate: evaluates blocks of singles at fractional positions chosen
// by the caller, with the engine's kernel (its window and history carry the
// end of one block into the next; the engine is never initialised).
//
// A position is in reach when -7 <= p < n - 7 for a block of n samples.
// Positions below -7 are out of reach and leave history alone; positions at
// or beyond n - 7, infinities, NaN and positions beyond 32 bits are out of
// reach and store the block's tail in history (a block shorter than 13 keeps
// the stream's newest 13 samples). Nothing outside the block and history is
// read. DoBlock gives 0.0 for a position out of reach; _DoBlock stops there.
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
  // The value at position p on the block, false when p is out of reach.
  bool Evaluate(const float* samples, int32_t n, float p, float* value) noexcept;

  CResampleEngine engine;
  int32_t outputCapacity = 0;
  std::unique_ptr<float[]> outputBuffer;
};
