// RunInMultithreadedApartment: runs work on a new thread of the multithreaded
// apartment and waits for it while the calling thread's single-threaded
// apartment keeps answering, so that calls the work makes through proxies to
// objects of this apartment are served meanwhile. Windows only; the caller
// links ole32.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <objbase.h>

#include <thread>

namespace vqtest {

// False, with nothing run, when the thread cannot be waited for.
template <class Work>
bool RunInMultithreadedApartment(Work&& work) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) return false;
  std::thread thread([&] {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    work();
    if (SUCCEEDED(hr)) CoUninitialize();
    SetEvent(done);
  });
  DWORD index = 0;
  CoWaitForMultipleHandles(0, INFINITE, 1, &done, &index);
  thread.join();
  CloseHandle(done);
  return true;
}

}  // namespace vqtest

#endif  // _WIN32
