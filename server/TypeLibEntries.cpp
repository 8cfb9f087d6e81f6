#include "TypeLibEntries.h"

namespace {

constexpr RegRoot kRoot = RegRoot::ClassesRoot;

long CreateWithDefault(IRegistryWriter& reg, const std::string& path, const std::string& data) {
  if (long e = reg.CreateKey(kRoot, path)) return e;
  return reg.SetString(kRoot, path, "", data);
}

long DeleteIfPresent(IRegistryWriter& reg, const std::string& path) {
  const long e = reg.DeleteKey(kRoot, path);
  return e == kRegFileNotFound ? kRegSuccess : e;
}

long WriteInterfaces(IRegistryWriter& reg, const TypeLibEntries& t) {
  for (const TypeLibInterfaceEntry& i : t.interfaces) {
    const std::string key = "Interface\\" + i.iid;
    const char* marshaler = i.dispatchOnly ? kDispatchMarshaler : kAutomationMarshaler;
    if (long e = CreateWithDefault(reg, key, i.name)) return e;
    if (long e = CreateWithDefault(reg, key + "\\ProxyStubClsid", marshaler)) return e;
    if (long e = CreateWithDefault(reg, key + "\\ProxyStubClsid32", marshaler)) return e;
    if (long e = CreateWithDefault(reg, key + "\\TypeLib", t.libId)) return e;
    if (long e = reg.SetString(kRoot, key + "\\TypeLib", "Version", t.version)) return e;
  }
  return kRegSuccess;
}

long RemoveInterfaces(IRegistryWriter& reg, const TypeLibEntries& t) {
  for (const TypeLibInterfaceEntry& i : t.interfaces) {
    if (long e = DeleteIfPresent(reg, "Interface\\" + i.iid)) return e;
  }
  return kRegSuccess;
}

}  // namespace

long WriteTypeLibEntries(IRegistryWriter& view, IRegistryWriter* otherView,
                         const TypeLibEntries& t) {
  if (long e = CreateWithDefault(view, t.VersionKey(), t.name)) return e;
  if (long e = CreateWithDefault(view, t.PlatformKey(), t.path)) return e;
  if (long e = CreateWithDefault(view, t.VersionKey() + "\\FLAGS", t.flags)) return e;
  if (long e = CreateWithDefault(view, t.VersionKey() + "\\HELPDIR", t.helpDir)) return e;
  if (long e = WriteInterfaces(view, t)) return e;
  return otherView ? WriteInterfaces(*otherView, t) : kRegSuccess;
}

long RemoveTypeLibPlatform(IRegistryWriter& view, const TypeLibEntries& t) {
  if (long e = DeleteIfPresent(view, t.PlatformKey())) return e;
  return DeleteKeyIfEmpty(view, kRoot, t.VersionKey() + "\\" + t.lcid);
}

long RemoveTypeLibEntries(IRegistryWriter& view, IRegistryWriter* otherView,
                          const TypeLibEntries& t) {
  if (long e = DeleteIfPresent(view, t.VersionKey())) return e;
  if (long e = DeleteKeyIfEmpty(view, kRoot, t.LibraryKey())) return e;
  if (long e = RemoveInterfaces(view, t)) return e;
  return otherView ? RemoveInterfaces(*otherView, t) : kRegSuccess;
}
