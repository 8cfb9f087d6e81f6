// Every interface method runs its body through ComBarrier: no C++ exception
// crosses into the caller, whatever the body does.
#pragma once

#include <windows.h>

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
