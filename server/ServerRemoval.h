// Removal of a server's registration from one registry view while the other
// architecture's DLL of the same server may still be registered in the other
// view (64-bit Windows; under Wine alike). The two views keep their own CLSID
// and Interface keys, but ProgIDs, AppID and TypeLib are shared, and the
// platform writes a type library's Interface keys into both views. So:
//   - this view's CLSID\{C} always goes;
//   - the class's ProgIDs go only when the other view holds no registration of C;
//   - this platform's type-library path key always goes;
//   - the type library's version key, its Interface keys (in both views) and
//     the AppID entries go only when the other view holds none of the classes.
// A registration counts when CLSID\{C}\InprocServer32 names a module other
// than this one: where a classes root is not split into views (Wine's per-user
// root), the other view shows this module's own entries, which do not count.
// Per-user removal also deletes the CLSID, AppID, TypeLib and Interface
// containers when nothing is left in them, so that the user's classes are as
// they were before the registration. Plain C++ over IRegistryWriter.
#pragma once

#include <string>
#include <vector>

#include "Registrar.h"
#include "RegistryWriter.h"
#include "ServerRegistration.h"
#include "TypeLibEntries.h"

struct ServerClassEntry {
  std::string clsid;  // {GUID}
  ClassRegistrationData registration;
};

struct ServerRemovalPlan {
  ClassRegistrationContext context;  // the classes root and this module's path
  std::vector<ServerClassEntry> classes;
  const TypeLibEntries* typeLib = nullptr;  // null: the library's entries stay
  std::string appIdScript;                  // empty: no AppID script
  RegistrarReplacements replacements;
  bool removeEmptyContainers = false;
};

// Whether `otherView` holds a registration of the class by another module.
bool RegisteredInOtherView(IRegistryWriter* otherView, const ClassRegistrationContext& context,
                           const std::string& clsid);

// The removal described above; `otherView` is null where the system has only
// one view. The first failure ends it and is returned; absent keys and values
// are passed over, so removing what is not registered succeeds.
RegistrarStatus RemoveRegistration(IRegistryWriter& view, IRegistryWriter* otherView,
                                   const ServerRemovalPlan& plan);
