// CVQArrayReader: the script reader's one object (IVQArrayReader, see the
// IDL). Stateless: every method converts its argument. A script passes a
// variable as VT_BYREF | VT_VARIANT: references are followed. Anything but a
// one-dimensional array of singles is refused with DISP_E_TYPEMISMATCH, and
// a missing result pointer with E_POINTER; *pValues is empty on failure.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "ComObject.h"
#include "DispatchImpl.h"
#include "doZororavivReader.h"

class CVQArrayReader
    : public ComObjectRoot<CVQArrayReader>,
      public DispatchImpl<IVQArrayReader, &IID_IVQArrayReader, &LIBID_DOZororavivReader> {
 public:
  static const InterfaceEntry* InterfaceTable() noexcept;

  STDMETHODIMP Values(VARIANT Samples, VARIANT* pValues) noexcept override;
  STDMETHODIMP Bits(VARIANT Samples, VARIANT* pBits) noexcept override;
  STDMETHODIMP VarType(VARIANT Value, LONG* pType) noexcept override;

 private:
  enum class Form { Values, Bits };
  static HRESULT Convert(const VARIANT& samples, Form form, VARIANT* out);
};

// The creator the class object binds (ObjectCreator.h): plain or aggregated.
HRESULT CreateVQArrayReader(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept;
