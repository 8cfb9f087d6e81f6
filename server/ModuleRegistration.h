// Registration and removal of the whole server: the AppID script, the class
// entries of the object map and the type library, machine-wide (HKCR) or for
// the current user (HKCU\Software\Classes, no administrator needed).
#pragma once

#include <windows.h>

enum class RegistrationScope { Machine, User };

HRESULT RegisterServer(RegistrationScope scope) noexcept;
HRESULT UnregisterServer(RegistrationScope scope) noexcept;
// Every removal step whatever the others give: undoes a registration that
// stopped half-way.
void RemoveServerEntries(RegistrationScope scope) noexcept;

// The HRESULT of a script that does not parse.
constexpr HRESULT kMalformedScript = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
