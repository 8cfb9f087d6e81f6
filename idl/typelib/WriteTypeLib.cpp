// vq_tlbwriter SOURCE.tlb TARGET.tlb: writes SOURCE's types into TARGET in the
// published order (see TypeLibCopier.h). Runs at build time under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

#include "TypeLibCopier.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fwprintf(stderr, L"usage: vq_tlbwriter SOURCE.tlb TARGET.tlb\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) {
    fwprintf(stderr, L"vq_tlbwriter: COM did not start\n");
    return 1;
  }
  std::wstring error;
  const HRESULT hr = CTypeLibCopier::Copy(argv[1], argv[2], error);
  CoUninitialize();
  if (FAILED(hr)) {
    // Leave no half-written library behind for the build to pick up.
    DeleteFileW(argv[2]);
    fwprintf(stderr, L"vq_tlbwriter: %ls\n", error.c_str());
    return 1;
  }
  return 0;
}
