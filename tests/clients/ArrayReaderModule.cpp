// Exports of the test reader DLL. Registration writes only what a
// late-bound script client needs: the ProgID and the in-process server.
#include <windows.h>
#include <olectl.h>

#include <string>

#include "ArrayReader.h"
#include "ArrayReaderFactory.h"
#include "ArrayReader_generated.h"

namespace {

HINSTANCE module = nullptr;
constexpr wchar_t kProgId[] = L"VQTest.ArrayReader";
constexpr wchar_t kName[] = L"doZororaviv test array reader";

std::wstring ClsidText() {
  wchar_t text[40] = {};
  StringFromGUID2(CLSID_CArrayReader, text, 40);
  return text;
}

HRESULT SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& data) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                            nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  }
  return HRESULT_FROM_WIN32(rc);
}

HRESULT DeleteTree(const std::wstring& key) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_CArrayReader)) return CLASS_E_CLASSNOTAVAILABLE;
  return CArrayReaderFactory::Instance().QueryInterface(riid, ppv);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  return CArrayReader::LiveObjects() == 0 && CArrayReaderFactory::ServerLocks() == 0 ? S_OK
                                                                                     : S_FALSE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  const std::wstring clsid = L"CLSID\\" + ClsidText();
  HRESULT hr = SetValue(kProgId, nullptr, kName);
  if (SUCCEEDED(hr)) hr = SetValue(std::wstring(kProgId) + L"\\CLSID", nullptr, ClsidText());
  if (SUCCEEDED(hr)) hr = SetValue(clsid, nullptr, kName);
  if (SUCCEEDED(hr)) hr = SetValue(clsid + L"\\ProgID", nullptr, kProgId);
  if (SUCCEEDED(hr)) hr = SetValue(clsid + L"\\InprocServer32", nullptr, path);
  if (SUCCEEDED(hr)) hr = SetValue(clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  return hr;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  HRESULT hr = DeleteTree(kProgId);
  const HRESULT hr2 = DeleteTree(L"CLSID\\" + ClsidText());
  return FAILED(hr) ? hr : hr2;
}
