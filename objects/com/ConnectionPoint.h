// Connection points of an object: a container answering
// IConnectionPointContainer, and one point per outgoing interface, which
// keeps its sinks by cookie. A point lives inside its object: its AddRef and
// Release go to the object, and its sinks are released with it. Nothing here
// fires events.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <array>
#include <vector>

#include "ComPtr.h"

class CConnectionPoint final : public IConnectionPoint {
 public:
  CConnectionPoint() noexcept = default;
  CConnectionPoint(const CConnectionPoint&) = delete;
  CConnectionPoint& operator=(const CConnectionPoint&) = delete;

  void Bind(const IID& connectionIid, IConnectionPointContainer* owner) noexcept {
    iid = &connectionIid;
    container = owner;
  }
  const IID& ConnectionIid() const noexcept { return *iid; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override;
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return container->AddRef(); }
  STDMETHODIMP_(ULONG) Release() noexcept override { return container->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* pIID) noexcept override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) noexcept override;
  STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) noexcept override;
  STDMETHODIMP Unadvise(DWORD dwCookie) noexcept override;
  STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) noexcept override;

 private:
  const IID* iid = &IID_NULL;
  IConnectionPointContainer* container = nullptr;
  // Slot k holds the sink of cookie k + 1; a freed slot stays empty so that
  // no cookie is handed out twice while the object lives.
  std::vector<ComPtr<IUnknown>> sinks;
};

template <size_t N>
class ConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) noexcept override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) noexcept override;

 protected:
  // Called from the object's constructor with its outgoing interfaces.
  void BindConnectionPoints(const std::array<const IID*, N>& iids) noexcept {
    for (size_t k = 0; k < N; ++k) points[k].Bind(*iids[k], this);
  }

 private:
  std::array<CConnectionPoint, N> points;
};

#include "ConnectionPointContainerImpl.inl"
