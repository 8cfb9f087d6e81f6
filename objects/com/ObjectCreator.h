// What a class object calls to make one object of its class: with an outer
// unknown the aggregated form (riid must then be IID_IUnknown: the class
// object checks that), without one the plain form. *ppv is set to null first.
#pragma once

#include <windows.h>

using ObjectCreator = HRESULT (*)(IUnknown* pUnkOuter, REFIID riid, void** ppv);
