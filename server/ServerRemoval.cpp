#include "ServerRemoval.h"

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// File names compare without regard to case.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

RegistrarStatus Failure(long error, const std::string& what) {
  RegistrarStatus status;
  status.code = RegistrarStatus::Code::RegistryError;
  status.win32Error = error;
  status.message = what + " failed with error " + std::to_string(error);
  return status;
}

long DeleteIfPresent(IRegistryWriter& reg, RegRoot root, const std::string& path) {
  const long e = reg.DeleteKey(root, path);
  return e == kRegFileNotFound ? kRegSuccess : e;
}

}  // namespace

bool RegisteredInOtherView(IRegistryWriter* otherView, const ClassRegistrationContext& context,
                           const std::string& clsid) {
  if (!otherView) return false;
  std::string module;
  if (otherView->ReadString(context.root, "CLSID\\" + clsid + "\\InprocServer32", "", &module) !=
      kRegSuccess)
    return false;
  return !SamePath(module, context.modulePath);
}

RegistrarStatus RemoveRegistration(IRegistryWriter& view, IRegistryWriter* otherView,
                                   const ServerRemovalPlan& plan) {
  const RegRoot root = plan.context.root;
  // Asked before anything goes: what this removal deletes cannot change the answer.
  std::vector<bool> elsewhere;
  bool anyElsewhere = false;
  for (const ServerClassEntry& c : plan.classes) {
    elsewhere.push_back(RegisteredInOtherView(otherView, plan.context, c.clsid));
    anyElsewhere = anyElsewhere || elsewhere.back();
  }

  for (size_t k = 0; k < plan.classes.size(); ++k) {
    const ServerClassEntry& c = plan.classes[k];
    if (long e = DeleteIfPresent(view, root, "CLSID\\" + c.clsid))
      return Failure(e, "removing CLSID\\" + c.clsid);
    if (elsewhere[k]) continue;
    for (const char* progId : {c.registration.progId, c.registration.versionIndependentProgId}) {
      if (long e = DeleteIfPresent(view, root, progId))
        return Failure(e, std::string("removing ") + progId);
    }
  }

  if (plan.typeLib) {
    if (long e = RemoveTypeLibPlatform(view, *plan.typeLib))
      return Failure(e, "removing " + plan.typeLib->PlatformKey());
    if (!anyElsewhere) {
      if (long e = RemoveTypeLibEntries(view, otherView, *plan.typeLib))
        return Failure(e, "removing " + plan.typeLib->VersionKey());
    }
  }

  if (!anyElsewhere && !plan.appIdScript.empty()) {
    RegistrarStatus s =
        CRegistrar(plan.replacements).Run(plan.appIdScript, RegistrarAction::Unregister, view);
    if (!s.ok()) return s;
  }

  if (plan.removeEmptyContainers) {
    for (const char* container : {"CLSID", "AppID", "TypeLib", "Interface"}) {
      if (long e = DeleteKeyIfEmpty(view, root, container))
        return Failure(e, std::string("removing the empty ") + container);
    }
    if (otherView) {
      for (const char* container : {"CLSID", "Interface"}) {
        if (long e = DeleteKeyIfEmpty(*otherView, root, container))
          return Failure(e, std::string("removing the empty ") + container);
      }
    }
  }
  return {};
}
