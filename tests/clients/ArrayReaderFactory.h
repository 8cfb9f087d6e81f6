// The reader's class object: one static instance, no module lock of its own
// beyond LockServer.
#pragma once

#include <windows.h>
#include <unknwn.h>

class CArrayReaderFactory final : public IClassFactory {
 public:
  static CArrayReaderFactory& Instance() noexcept;
  static LONG ServerLocks() noexcept;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
  STDMETHODIMP_(ULONG) AddRef() noexcept override;
  STDMETHODIMP_(ULONG) Release() noexcept override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override;
  STDMETHODIMP LockServer(BOOL lock) noexcept override;

 private:
  CArrayReaderFactory() = default;
};
