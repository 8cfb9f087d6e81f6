// The registry as registration sees it: keys below a few predefined roots,
// named by backslash-separated paths (UTF-8), holding string values. Kept this
// narrow so that the registrar and the class entries run unchanged against the
// Win32 registry and against an in-memory one.
//
// Every operation returns a Win32 error code, 0 on success. The Win32 writer
// passes the system's codes through; the in-memory one uses the same values.
#pragma once

#include <string>

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

constexpr long kRegSuccess = 0;            // ERROR_SUCCESS
constexpr long kRegFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr long kRegAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr long kRegInvalidParameter = 87;  // ERROR_INVALID_PARAMETER

class IRegistryWriter {
 public:
  // Opens the key, creating it and any missing parents.
  virtual long CreateKey(RegRoot root, const std::string& path) = 0;
  // Whether the key exists; a missing key is not an error.
  virtual long KeyExists(RegRoot root, const std::string& path, bool* exists) = 0;
  // Reads a string value; kRegFileNotFound when the key or value is absent.
  virtual long ReadString(RegRoot root, const std::string& path, const std::string& name,
                          std::string* data) = 0;
  // Sets a REG_SZ value of an existing key; an empty name is the default value.
  virtual long SetString(RegRoot root, const std::string& path, const std::string& name,
                         const std::string& data) = 0;
  // Deletes a named value; kRegFileNotFound when the key or value is absent.
  virtual long DeleteValue(RegRoot root, const std::string& path, const std::string& name) = 0;
  virtual long HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) = 0;
  virtual long HasValues(RegRoot root, const std::string& path, bool* hasValues) = 0;
  // Deletes the key with all its subkeys, the subkeys first; kRegFileNotFound
  // when the key is absent.
  virtual long DeleteKey(RegRoot root, const std::string& path) = 0;

 protected:
  ~IRegistryWriter() = default;
};

// Deletes the key when it holds neither subkeys nor values; an absent key or
// one with content is left as it is.
long DeleteKeyIfEmpty(IRegistryWriter& registry, RegRoot root, const std::string& path);
