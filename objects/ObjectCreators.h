// The object creators the server's object map binds its class objects to.
// With an outer unknown the aggregated form is made (riid must then be
// IID_IUnknown: the class object checks that); without one the plain form.
// *ppv is set to null first; a failed allocation gives E_OUTOFMEMORY.
#pragma once

#include <windows.h>

#include "com/ObjectCreator.h"

HRESULT CreateVQAbitraryResampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept;
HRESULT CreateVQInterpolate(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept;
HRESULT CreateUpSampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept;

// Releases the type information the objects cached for IDispatch; the module
// calls it when it unloads. Safe to call when nothing was cached.
void ReleaseCachedTypeInfo() noexcept;
