// CVQAbitraryResampler: a stream of singles from one integer rate to another,
// through a mode-3 engine (streaming through the front end). DoBlock takes and
// returns variants holding arrays; the hidden _DoBlock takes a raw buffer and
// hands out the object's own output buffer, valid until the next successful
// Initialize or the object's release (Reset keeps it).
//
// The buffer always fits the engine's configuration: it is sized by the
// Initialize that configured the engine, and after a failed Initialize or a
// failed allocation no block is processed until an Initialize succeeds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ResampleEngine.h"
#include "com/ClassInfo.h"
#include "com/ComObject.h"
#include "com/ConnectionPoint.h"
#include "com/DispatchImpl.h"
#include "com/SupportErrorInfo.h"
#include "doZororaviv.h"

class CVQAbitraryResampler
    : public ComObjectRoot<CVQAbitraryResampler>,
      public DispatchImpl<IVQAbitraryResampler, &IID_IVQAbitraryResampler, &LIBID_DOZororaviv>,
      public ConnectionPointContainerImpl<2>,
      public SupportErrorInfoImpl<&IID_IVQAbitraryResampler>,
      public ProvideClassInfoImpl<&CLSID_CVQAbitraryResampler, &DIID__IVQAbitraryResamplerEvents,
                                  &LIBID_DOZororaviv> {
 public:
  CVQAbitraryResampler() noexcept;
  static const InterfaceEntry* InterfaceTable() noexcept;

  HRESULT FinalConstruct() noexcept;
  void FinalRelease() noexcept;

  STDMETHODIMP Initialize(LONG InputSampleRate, LONG OutputSampleRate,
                          LONG maxNofInputSamples) noexcept override;
  STDMETHODIMP GetMinimumNofInputSamples(LONG RequiredNoOfOutputSamples,
                                         LONG* pVal) noexcept override;
  STDMETHODIMP GetMaximumNofOutputSamples(LONG NoOfInputSamples, LONG* pVal) noexcept override;
  STDMETHODIMP DoBlock(VARIANT InSamples, VARIANT* pOutSamples) noexcept override;
  STDMETHODIMP Reset(LONG* pVal) noexcept override;
  STDMETHODIMP _DoBlock(LONG NoOfInSamples, float* pInSamples, LONG* pNoOfOutSamples,
                        float** ppOutSamples) noexcept override;

 private:
  // Runs one block into outputBuffer; blocks are refused (count 0) while the
  // buffer does not match the engine's configuration.
  int32_t ProcessBlock(int32_t n, const float* samples, int32_t* pCount) noexcept;

  CResampleEngine engine;
  int32_t outputCapacity = 0;
  std::unique_ptr<float[]> outputBuffer;
  bool bufferFitsEngine = false;
};
