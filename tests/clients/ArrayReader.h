// CArrayReader: a late-bound object that lets script clients read the
// server's VT_ARRAY | VT_R4 results, which Wine's script engines cannot index.
// It answers, by name:
//   VarType(v)  the variant type of v (references followed), e.g. 8196
//   Values(a)   a VT_ARRAY | VT_VARIANT copy of a one-dimensional VT_R4
//               array, bounds kept, each element a VT_R8 holding the sample
//   Bits(a)     the same shape, each element the sample's IEEE bit pattern
//               as an unsigned number (VT_R8, 0 to 4294967295)
// Anything else in a (no array, another element type, more dimensions) is
// refused with DISP_E_TYPEMISMATCH.
#pragma once

#include <windows.h>
#include <oaidl.h>

class CArrayReader final : public IDispatch {
 public:
  static HRESULT Create(REFIID riid, void** ppv) noexcept;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
  STDMETHODIMP_(ULONG) AddRef() noexcept override;
  STDMETHODIMP_(ULONG) Release() noexcept override;
  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                             DISPID* ids) noexcept override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT* argErr) noexcept override;

  // The conversions themselves, for native tests.
  enum class Form { Values, Bits };
  static HRESULT Convert(const VARIANT& in, Form form, VARIANT* out) noexcept;
  static LONG TypeOf(const VARIANT& in) noexcept;

  // Live objects, for the module's DllCanUnloadNow.
  static LONG LiveObjects() noexcept;

 private:
  CArrayReader() noexcept;
  ~CArrayReader();
  LONG refs = 1;
};
