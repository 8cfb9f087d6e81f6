#include "DOZororavivModule.h"

#include <atomic>
#include <string>

#include "ObjectCreators.h"
#include "WideString.h"
#include "doZororaviv.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

std::atomic<bool> initFailed{false};

}  // namespace

bool ModuleInitFailed() noexcept {
  return initFailed.load();
}
void SetModuleInitFailed() noexcept {
  initFailed.store(true);
}

std::string GuidToRegistryString(const GUID& guid) {
  wchar_t text[40];
  int n = StringFromGUID2(guid, text, 40);
  std::string out;
  if (n > 1) WideToUtf8(text, static_cast<size_t>(n - 1), out);
  return out;
}

CDOZororavivModule::CDOZororavivModule() noexcept : libId_(LIBID_DOZororaviv), adapter_(*this) {
  gitLockReady_ = InitializeCriticalSectionAndSpinCount(&gitLock_, 0) != FALSE;
  if (!gitLockReady_) SetModuleInitFailed();
  SetModuleLock(&adapter_);
}

CDOZororavivModule::~CDOZororavivModule() {
  SetModuleLock(nullptr);
  ReleaseCachedTypeInfo();
  if (git_) {
    git_->Release();
    git_ = nullptr;
  }
  if (gitLockReady_) DeleteCriticalSection(&gitLock_);
}

LONG CDOZororavivModule::Lock() noexcept {
  return InterlockedIncrement(&lockCount_);
}

LONG CDOZororavivModule::Unlock() noexcept {
  return InterlockedDecrement(&lockCount_);
}

LONG CDOZororavivModule::GetLockCount() const noexcept {
  return lockCount_;
}

HRESULT CDOZororavivModule::GetGITPtr(IGlobalInterfaceTable** ppGIT) noexcept {
  if (!ppGIT) return E_POINTER;
  *ppGIT = nullptr;
  if (!gitLockReady_) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  EnterCriticalSection(&gitLock_);
  if (!git_) {
    hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git_));
    if (FAILED(hr)) git_ = nullptr;
  }
  if (git_) {
    git_->AddRef();
    *ppGIT = git_;
  }
  LeaveCriticalSection(&gitLock_);
  return hr;
}

HRESULT CDOZororavivModule::AddCommonRGSReplacements(RegistrarReplacements& replacements) noexcept {
  std::string appId = GuidToRegistryString(libId_);
  if (appId.empty()) return E_UNEXPECTED;
  try {
    replacements.emplace_back("APPID", appId);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HINSTANCE CDOZororavivModule::Instance() const noexcept {
  return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

namespace {
CDOZororavivModule theModule;
}  // namespace

CDOZororavivModule& Module() noexcept {
  return theModule;
}
