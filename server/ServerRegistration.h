// The class entries of one object-map entry, written and removed through an
// IRegistryWriter below the classes root. Plain C++: the module passes the
// GUIDs as registry strings ({...} in upper case) and the module's path.
#pragma once

#include <string>

#include "RegistryWriter.h"

struct ClassRegistrationData {
  const char* progId;                    // P
  const char* versionIndependentProgId;  // V
  const char* friendlyName;              // F
};

struct ClassRegistrationContext {
  RegRoot root = RegRoot::ClassesRoot;  // HKCR, or the per-user classes root
  std::string modulePath;               // UTF-8, as the system reports it
  std::string appId;                    // {GUID}; empty for a server without an AppID
  std::string libId;                    // {GUID}
};

// Writes the thirteen steps in order (step 12, the AppID value, only for a
// server with an AppID); the first failure ends them and is returned (what
// was written stays). CLSID\C and CLSID\C\Programmable are
// deleted first, so no stale subkeys survive a new registration.
long RegisterClassEntries(IRegistryWriter& registry, const ClassRegistrationContext& context,
                          const ClassRegistrationData& data, const std::string& clsid);

// Deletes P, V and CLSID\C with all their subkeys; absent keys are passed over.
// The key CLSID itself stays.
long RemoveClassEntries(IRegistryWriter& registry, const ClassRegistrationContext& context,
                        const ClassRegistrationData& data, const std::string& clsid);
