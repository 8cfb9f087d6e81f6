#include "Win32RegistryWriter.h"

#include <string>

#include "WideString.h"

namespace {

class CKey {
 public:
  ~CKey() {
    if (key) RegCloseKey(key);
  }
  HKEY key = nullptr;
};

// Deletes a key's subkeys first, then the key (RegDeleteKeyW deletes only
// keys without subkeys).
long DeleteTree(HKEY parent, const std::wstring& name) {
  CKey key;
  LONG e = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key.key);
  if (e != ERROR_SUCCESS) return e;
  for (;;) {
    wchar_t child[256];
    DWORD length = 256;
    e = RegEnumKeyExW(key.key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) return e;
    e = DeleteTree(key.key, std::wstring(child, length));
    if (e != ERROR_SUCCESS) return e;
  }
  return RegDeleteKeyW(parent, name.c_str());
}

}  // namespace

long CWin32RegistryWriter::OpenPerUser() noexcept {
  if (userClasses_) return ERROR_SUCCESS;
  return RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                         KEY_READ | KEY_WRITE, nullptr, &userClasses_, nullptr);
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

long CWin32RegistryWriter::CreateKey(RegRoot root, const std::string& path) {
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  // Open first, create only when missing: opening leaves an existing key as it is.
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ | KEY_WRITE, &key.key);
  if (e == ERROR_FILE_NOT_FOUND) {
    e = RegCreateKeyExW(RootKey(root), wpath.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key.key, nullptr);
  }
  return e;
}

long CWin32RegistryWriter::KeyExists(RegRoot root, const std::string& path, bool* exists) {
  if (!exists) return ERROR_INVALID_PARAMETER;
  *exists = false;
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ, &key.key);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  *exists = e == ERROR_SUCCESS;
  return e;
}

long CWin32RegistryWriter::SetString(RegRoot root, const std::string& path, const std::string& name,
                                     const std::string& data) {
  std::wstring wpath, wname, wdata;
  if (!Utf8ToWide(path, wpath) || !Utf8ToWide(name, wname) || !Utf8ToWide(data, wdata))
    return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ | KEY_WRITE, &key.key);
  if (e != ERROR_SUCCESS) return e;
  const DWORD bytes = static_cast<DWORD>((wdata.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.key, name.empty() ? nullptr : wname.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wdata.c_str()), bytes);
}

long CWin32RegistryWriter::DeleteValue(RegRoot root, const std::string& path,
                                       const std::string& name) {
  std::wstring wpath, wname;
  if (!Utf8ToWide(path, wpath) || !Utf8ToWide(name, wname)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ | KEY_WRITE, &key.key);
  if (e != ERROR_SUCCESS) return e;
  return RegDeleteValueW(key.key, wname.c_str());
}

long CWin32RegistryWriter::HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) {
  if (!hasSubkeys) return ERROR_INVALID_PARAMETER;
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  CKey key;
  LONG e = RegOpenKeyExW(RootKey(root), wpath.c_str(), 0, KEY_READ, &key.key);
  if (e != ERROR_SUCCESS) return e;
  DWORD subkeys = 0;
  e = RegQueryInfoKeyW(key.key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
  if (e == ERROR_SUCCESS) *hasSubkeys = subkeys != 0;
  return e;
}

long CWin32RegistryWriter::DeleteKey(RegRoot root, const std::string& path) {
  std::wstring wpath;
  if (!Utf8ToWide(path, wpath)) return ERROR_NO_UNICODE_TRANSLATION;
  return DeleteTree(RootKey(root), wpath);
}
