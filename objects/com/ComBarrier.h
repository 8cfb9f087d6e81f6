// The barriers between a COM method's body and its caller. Every method of
// our COM classes is noexcept.
//
// ComBarrier: for a body that may throw (it allocates, or calls outside code
// such as the platform's type information): no C++ exception reaches the
// caller; bad_alloc becomes E_OUTOFMEMORY, anything else E_UNEXPECTED. The
// services' own methods that may throw run through it; those that cannot
// (reference counting, QueryInterface, the enumerators' steps) need none.
//
// ComMethod: ComBarrier for every method of an object's own interfaces (the
// dual interfaces and their IDispatch part). A failure first clears the
// thread's error object: our objects set none, and OLE Automation reports
// whatever error object the thread holds (GetErrorInfo, the EXCEPINFO that
// ITypeInfo::Invoke fills, a script's Err.Description) as the failing
// object's, so a stale one left by another component would pass for ours.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>

template <class Body>
HRESULT ComBarrier(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

template <class Body>
HRESULT ComMethod(Body&& body) noexcept {
  const HRESULT hr = ComBarrier(static_cast<Body&&>(body));
  if (FAILED(hr)) SetErrorInfo(0, nullptr);
  return hr;
}
