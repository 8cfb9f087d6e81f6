// Reads a registry subtree back as sorted lines in the in-memory registry's
// form: "ROOT\path" for a key, "ROOT\path [name] = data" for a string value
// ("[]" is the default value), values before subkeys, names ordered without
// regard to case. An absent key gives no lines.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

// Turns a registry subtree into text lines that can be compared with an expected list. DumpKey
// opens the starting key and DumpOpenKey recurses from there, appending to one shared vector, so a
// key's line comes before its content. Whoever opens a key closes it; DumpOpenKey leaves the
// handle it was given open. Registry calls take UTF-16 and the lines are UTF-8, so text passes
// through Widen and Narrow, which ask for the length first and return early on empty input, since
// the Windows conversions reject a zero length.
inline std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

inline std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n);
  return out;
}

// Compares character by character; a shorter name sorts before a longer one that it begins, so the
// default value with its empty name comes first.
inline bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](wchar_t x, wchar_t y) { return towlower(x) < towlower(y); });
}

inline void DumpOpenKey(HKEY key, const std::string& label, std::vector<std::string>& out,
                        REGSAM view = 0) {
  std::vector<std::pair<std::wstring, std::string>> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    BYTE data[65536];
    DWORD size = sizeof(data) - sizeof(wchar_t);
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    std::string text;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring w(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
      while (!w.empty() && w.back() == L'\0') w.pop_back();
      text = Narrow(w);
    } else {
      text = "<type " + std::to_string(type) + ">";
    }
    values.emplace_back(std::wstring(name, nameLength), text);
  }
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  for (const auto& [name, text] : values)
    out.push_back(label + " [" + Narrow(name) + "] = " + text);

  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    subkeys.emplace_back(name, nameLength);
  }
  std::sort(subkeys.begin(), subkeys.end(), LessNoCase);
  for (const std::wstring& name : subkeys) {
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ | view, &child) != ERROR_SUCCESS) continue;
    std::string childLabel = label + "\\" + Narrow(name);
    out.push_back(childLabel);
    DumpOpenKey(child, childLabel, out, view);
    RegCloseKey(child);
  }
}

// rootLabel names the root in the lines ("HKCR"); path is below it. view is
// 0 for this process's registry view, or KEY_WOW64_32KEY / KEY_WOW64_64KEY.
inline std::vector<std::string> DumpKey(HKEY root, const std::string& rootLabel,
                                        const std::string& path, REGSAM view = 0) {
  std::vector<std::string> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Widen(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return out;
  std::string label = rootLabel + "\\" + path;
  out.push_back(label);
  DumpOpenKey(key, label, out, view);
  RegCloseKey(key);
  return out;
}

inline bool KeyExists(HKEY root, const std::string& path, REGSAM view = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Widen(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The other architecture's registry view, seen from this process.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
