#include "WideString.h"

#include <climits>
#include <new>

bool Utf8ToWide(const std::string& in, std::wstring& out) noexcept {
  try {
    out.clear();
    if (in.empty()) return true;
    if (in.size() > INT_MAX) return false;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(),
                                static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(),
                               static_cast<int>(in.size()), &out[0], n) == n;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WideToUtf8(const wchar_t* in, size_t length, std::string& out) noexcept {
  try {
    out.clear();
    if (length == 0) return true;
    if (length > INT_MAX / 4) return false;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, in, static_cast<int>(length),
                                nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, in, static_cast<int>(length), &out[0],
                               n, nullptr, nullptr) == n;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool AnsiToUtf8(const char* in, size_t length, std::string& out) noexcept {
  try {
    out.clear();
    if (length == 0) return true;
    if (length > INT_MAX / 4) return false;
    int n = MultiByteToWideChar(CP_ACP, 0, in, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, in, static_cast<int>(length), &wide[0], n) != n)
      return false;
    return WideToUtf8(wide.data(), wide.size(), out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
