#include "Win32RegistryWriter.h"

#include <string>
#include <vector>

#include "WideString.h"

namespace {

class CKey {
 public:
  ~CKey() {
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
};

// Deletes a key's subkeys first, then the key (RegDeleteKeyExW deletes only
// keys without subkeys), all in one view.
long DeleteTree(HKEY parent, const std::wstring& name, REGSAM view) {
  CKey key;
  LONG e = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE | view, &key.key);
  if (e != ERROR_SUCCESS) return e;
  for (;;) {
    wchar_t child[256];
    DWORD length = 256;
    e = RegEnumKeyExW(key.key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) return e;
    e = DeleteTree(key.key, std::wstring(child, length), view);
    if (e != ERROR_SUCCESS) return e;
  }
  return RegDeleteKeyExW(parent, name.c_str(), view, 0);
}

}  // namespace

CWin32RegistryWriter::CWin32RegistryWriter(RegistryView view) noexcept {
  if (view == RegistryView::Other) view_ = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

bool CWin32RegistryWriter::OtherViewExists() noexcept {
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

long CWin32RegistryWriter::OpenPerUser() noexcept {
  if (userClasses_) return ERROR_SUCCESS;
  return RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                         KEY_READ | KEY_WRITE | view_, nullptr, &userClasses_, nullptr);
}

CWin32RegistryWriter::~CWin32RegistryWriter() {
  if (userClasses_) RegCloseKey(userClasses_);
}

HKEY CWin32RegistryWriter::RootKey(RegRoot root) const noexcept {
  switch (root) {
    case RegRoot::ClassesRoot: return userClasses_ ? userClasses_ : HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::Users: return HKEY_USERS;
    case RegRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return nullptr;
}

long CWin32RegistryWriter::Open(RegRoot root, const std::string& path, REGSAM access,
                                HKEY* key) const {
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  return RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, access | view_, key);
}

long CWin32RegistryWriter::CreateKey(RegRoot root, const std::string& path) {
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  // Open first, create only when missing: opening leaves an existing key as it is.
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ | KEY_WRITE | view_, &key.key);
  if (e == ERROR_FILE_NOT_FOUND) {
    e = RegCreateKeyExW(RootKey(root), wpath.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | view_,
                        nullptr, &key.key, nullptr);
  }
  return e;
}

long CWin32RegistryWriter::KeyExists(RegRoot root, const std::string& path, bool* exists) {
  if (!exists) return ERROR_INVALID_PARAMETER;
  *exists = false;
  CKey key;
  LONG e = Open(root, path, KEY_READ, &key.key);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  *exists = e == ERROR_SUCCESS;
  return e;
}

long CWin32RegistryWriter::ReadString(RegRoot root, const std::string& path,
                                      const std::string& name, std::string* data) {
  if (!data) return ERROR_INVALID_PARAMETER;
  std::wstring wname;
  if (!Utf8ToWide(name, wname)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = Open(root, path, KEY_READ, &key.key);
  if (e != ERROR_SUCCESS) return e;
  const wchar_t* valueName = name.empty() ? nullptr : wname.c_str();
  DWORD type = 0, size = 0;
  e = RegQueryValueExW(key.key, valueName, nullptr, &type, nullptr, &size);
  if (e != ERROR_SUCCESS) return e;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  e = RegQueryValueExW(key.key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                       &size);
  if (e != ERROR_SUCCESS) return e;
  size_t length = size / sizeof(wchar_t);
  while (length > 0 && text[length - 1] == L'\0') --length;
  if (!WideToUtf8(text.data(), length, *data)) return ERROR_NO_UNICODE_TRANSLATION;
  return ERROR_SUCCESS;
}

long CWin32RegistryWriter::SetString(RegRoot root, const std::string& path, const std::string& name,
                                     const std::string& data) {
  std::wstring wname, wdata;
  if (!Utf8ToWide(name, wname) || !Utf8ToWide(data, wdata)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = Open(root, path, KEY_READ | KEY_WRITE, &key.key);
  if (e != ERROR_SUCCESS) return e;
  const DWORD bytes = static_cast<DWORD>((wdata.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.key, name.empty() ? nullptr : wname.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wdata.c_str()), bytes);
}

long CWin32RegistryWriter::DeleteValue(RegRoot root, const std::string& path,
                                       const std::string& name) {
  std::wstring wname;
  if (!Utf8ToWide(name, wname)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = Open(root, path, KEY_READ | KEY_WRITE, &key.key);
  if (e != ERROR_SUCCESS) return e;
  return RegDeleteValueW(key.key, wname.c_str());
}

long CWin32RegistryWriter::QueryCounts(RegRoot root, const std::string& path, DWORD* subkeys,
                                       DWORD* values) const {
  CKey key;
  LONG e = Open(root, path, KEY_READ, &key.key);
  if (e != ERROR_SUCCESS) return e;
  return RegQueryInfoKeyW(key.key, nullptr, nullptr, nullptr, subkeys, nullptr, nullptr, values,
                          nullptr, nullptr, nullptr, nullptr);
}

long CWin32RegistryWriter::HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) {
  if (!hasSubkeys) return ERROR_INVALID_PARAMETER;
  DWORD subkeys = 0, values = 0;
  const long e = QueryCounts(root, path, &subkeys, &values);
  if (e == ERROR_SUCCESS) *hasSubkeys = subkeys != 0;
  return e;
}

long CWin32RegistryWriter::HasValues(RegRoot root, const std::string& path, bool* hasValues) {
  if (!hasValues) return ERROR_INVALID_PARAMETER;
  DWORD subkeys = 0, values = 0;
  const long e = QueryCounts(root, path, &subkeys, &values);
  if (e == ERROR_SUCCESS) *hasValues = values != 0;
  return e;
}

long CWin32RegistryWriter::DeleteKey(RegRoot root, const std::string& path) {
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  return DeleteTree(RootKey(root), wpath, view_);
}
