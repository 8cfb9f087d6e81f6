// Template members of ConnectionPointContainerImpl.
#include "ComBarrier.h"
#include "Enumerator.h"

template <size_t N>
STDMETHODIMP ConnectionPointContainerImpl<N>::EnumConnectionPoints(
    IEnumConnectionPoints** ppEnum) noexcept {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return ComBarrier([&] {
    std::vector<ComPtr<IConnectionPoint>> items;
    items.reserve(N);
    for (auto& p : points) items.emplace_back(&p);
    return CEnumSnapshot<ConnectionPointItems>::Create(items, 0, ppEnum);
  });
}

template <size_t N>
STDMETHODIMP ConnectionPointContainerImpl<N>::FindConnectionPoint(
    REFIID riid, IConnectionPoint** ppCP) noexcept {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  for (auto& p : points) {
    if (InlineIsEqualGUID(riid, p.ConnectionIid())) {
      p.AddRef();
      *ppCP = &p;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}
