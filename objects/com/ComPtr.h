// An owning interface pointer: AddRef on copy, Release on reset, like
// C++/WinRT's com_ptr. Nothing here throws.
#pragma once

#include <windows.h>

#include <utility>

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  explicit ComPtr(T* p) noexcept : ptr(p) {
    if (ptr) ptr->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.ptr) {}
  ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }

  T* Get() const noexcept { return ptr; }
  T* operator->() const noexcept { return ptr; }
  explicit operator bool() const noexcept { return ptr != nullptr; }

  // For out-parameters: releases what is held first.
  T** Put() noexcept {
    Reset();
    return &ptr;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  void Reset() noexcept {
    if (T* p = std::exchange(ptr, nullptr)) p->Release();
  }
  // Takes over a reference the caller already owns.
  void Attach(T* p) noexcept {
    Reset();
    ptr = p;
  }
  T* Detach() noexcept { return std::exchange(ptr, nullptr); }
  void Swap(ComPtr& other) noexcept { std::swap(ptr, other.ptr); }

  // Hands an added reference to an out-parameter.
  HRESULT CopyTo(T** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = ptr;
    if (ptr) ptr->AddRef();
    return S_OK;
  }

  template <class U>
  HRESULT As(REFIID riid, ComPtr<U>* out) const noexcept {
    if (!ptr) return E_POINTER;
    return ptr->QueryInterface(riid, out->PutVoid());
  }

 private:
  T* ptr = nullptr;
};
