// The registry entries of a type library, as OLE Automation's RegisterTypeLib
// writes them below the classes root, described in plain C++ (the module reads
// the description from its own library):
//   TypeLib\{L}\V                 = the library's doc string (or its name)
//   TypeLib\{L}\V\LCID\PLATFORM   = the library's path (win32, win64)
//   TypeLib\{L}\V\FLAGS           = the library flags (decimal)
//   TypeLib\{L}\V\HELPDIR         = the help folder
//   Interface\{I}                 = the interface's name, with ProxyStubClsid and
//                                   ProxyStubClsid32 (the automation marshaler) and
//                                   TypeLib = {L} ("Version" = V)
// for every dual and oleautomation interface and dispinterface. The platform
// writes the Interface keys into both registry views on 64-bit Windows, so
// these functions do too when given the other view.
#pragma once

#include <string>
#include <vector>

#include "RegistryWriter.h"

struct TypeLibInterfaceEntry {
  std::string iid;  // {GUID}
  std::string name;
  bool dispatchOnly;  // a dispinterface: the IDispatch marshaler, else the automation one
};

struct TypeLibEntries {
  std::string libId;     // {GUID}
  std::string version;   // "1.0": hexadecimal major.minor
  std::string name;      // the version key's default value
  std::string lcid;      // hexadecimal, "0"
  std::string platform;  // "win32" or "win64"
  std::string path;      // where clients load the library from
  std::string flags;     // decimal
  std::string helpDir;
  std::vector<TypeLibInterfaceEntry> interfaces;

  std::string LibraryKey() const { return "TypeLib\\" + libId; }
  std::string VersionKey() const { return LibraryKey() + "\\" + version; }
  std::string PlatformKey() const { return VersionKey() + "\\" + lcid + "\\" + platform; }
};

// The proxy-stub classes of OLE Automation's marshalers.
constexpr const char* kAutomationMarshaler = "{00020424-0000-0000-C000-000000000046}";
constexpr const char* kDispatchMarshaler = "{00020420-0000-0000-C000-000000000046}";

// Writes every entry into `view`, and the Interface keys into `otherView` as
// well when it is given. The first failure ends it and is returned.
long WriteTypeLibEntries(IRegistryWriter& view, IRegistryWriter* otherView,
                         const TypeLibEntries& entries);
// Removes this platform's path key, and the locale key when nothing is left
// in it: what this architecture's registration alone owns.
long RemoveTypeLibPlatform(IRegistryWriter& view, const TypeLibEntries& entries);
// Removes the version key with everything below it, the library key once it
// is empty, and the Interface keys in `view` and `otherView`. Absent keys are
// passed over.
long RemoveTypeLibEntries(IRegistryWriter& view, IRegistryWriter* otherView,
                          const TypeLibEntries& entries);
