// UTF-8 <-> UTF-16 for the registry layer: the registrar works in UTF-8, the
// Win32 API in wide characters. Invalid input fails instead of being replaced.
#pragma once

#include <windows.h>

#include <string>

bool Utf8ToWide(const std::string& in, std::wstring& out) noexcept;
bool WideToUtf8(const wchar_t* in, size_t length, std::string& out) noexcept;
// Text in the system's ANSI code page (resources) to UTF-8.
bool AnsiToUtf8(const char* in, size_t length, std::string& out) noexcept;
