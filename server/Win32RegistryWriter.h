// IRegistryWriter over the Win32 registry. The classes root is HKEY_CLASSES_ROOT
// for machine-wide registration, or HKCU\Software\Classes for a per-user one;
// the other roots are the predefined keys. Names are UTF-8 and reach the
// registry through the wide-character API.
#pragma once

#include <windows.h>

#include "RegistryWriter.h"

class CWin32RegistryWriter final : public IRegistryWriter {
 public:
  // Machine-wide: the classes root is HKEY_CLASSES_ROOT.
  CWin32RegistryWriter() noexcept = default;
  // Per-user: opens (creating) HKCU\Software\Classes as the classes root;
  // returns the Win32 error of that.
  long OpenPerUser() noexcept;
  ~CWin32RegistryWriter();
  CWin32RegistryWriter(const CWin32RegistryWriter&) = delete;
  CWin32RegistryWriter& operator=(const CWin32RegistryWriter&) = delete;

  long CreateKey(RegRoot root, const std::string& path) override;
  long KeyExists(RegRoot root, const std::string& path, bool* exists) override;
  long SetString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& data) override;
  long DeleteValue(RegRoot root, const std::string& path, const std::string& name) override;
  long HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) override;
  long DeleteKey(RegRoot root, const std::string& path) override;

 private:
  HKEY RootKey(RegRoot root) const noexcept;

  HKEY userClasses_ = nullptr;
};
