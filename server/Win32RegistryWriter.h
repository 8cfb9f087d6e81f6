// IRegistryWriter over the Win32 registry. The classes root is HKEY_CLASSES_ROOT
// for machine-wide registration, or HKCU\Software\Classes for a per-user one;
// the other roots are the predefined keys. Names are UTF-8 and reach the
// registry through the wide-character API.
//
// A writer works in one registry view: this process's own (the default), or
// the other architecture's on 64-bit Windows (KEY_WOW64_32KEY from a 64-bit
// process, KEY_WOW64_64KEY from a 32-bit one), where the CLSID and Interface
// keys of the classes roots are kept apart and everything else is shared.
#pragma once

#include <windows.h>

#include "RegistryWriter.h"

enum class RegistryView { Own, Other };

class CWin32RegistryWriter final : public IRegistryWriter {
 public:
  // Machine-wide: the classes root is HKEY_CLASSES_ROOT.
  explicit CWin32RegistryWriter(RegistryView view = RegistryView::Own) noexcept;
  // Per-user: opens (creating) HKCU\Software\Classes as the classes root;
  // returns the Win32 error of that.
  long OpenPerUser() noexcept;
  ~CWin32RegistryWriter();
  CWin32RegistryWriter(const CWin32RegistryWriter&) = delete;
  CWin32RegistryWriter& operator=(const CWin32RegistryWriter&) = delete;

  // Whether the system has a view besides this process's own: always for a
  // 64-bit process, for a 32-bit one only under WOW64.
  static bool OtherViewExists() noexcept;

  long CreateKey(RegRoot root, const std::string& path) override;
  long KeyExists(RegRoot root, const std::string& path, bool* exists) override;
  long ReadString(RegRoot root, const std::string& path, const std::string& name,
                  std::string* data) override;
  long SetString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& data) override;
  long DeleteValue(RegRoot root, const std::string& path, const std::string& name) override;
  long HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) override;
  long HasValues(RegRoot root, const std::string& path, bool* hasValues) override;
  long DeleteKey(RegRoot root, const std::string& path) override;

 private:
  HKEY RootKey(RegRoot root) const noexcept;
  long Open(RegRoot root, const std::string& path, REGSAM access, HKEY* key) const;
  long QueryCounts(RegRoot root, const std::string& path, DWORD* subkeys, DWORD* values) const;

  REGSAM view_ = 0;  // the KEY_WOW64_* flag of every open, or 0 for the own view
  HKEY userClasses_ = nullptr;
};
