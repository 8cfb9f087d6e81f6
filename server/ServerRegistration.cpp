#include "ServerRegistration.h"

namespace {

long CreateWithDefault(IRegistryWriter& reg, RegRoot root, const std::string& path,
                       const std::string& data) {
  if (long e = reg.CreateKey(root, path)) return e;
  return reg.SetString(root, path, "", data);
}

long DeleteIfPresent(IRegistryWriter& reg, RegRoot root, const std::string& path) {
  long e = reg.DeleteKey(root, path);
  return e == kRegFileNotFound ? kRegSuccess : e;
}

}  // namespace

long RegisterClassEntries(IRegistryWriter& reg, const ClassRegistrationContext& ctx,
                          const ClassRegistrationData& data, const std::string& clsid) {
  const RegRoot root = ctx.root;
  const std::string p = data.progId;
  const std::string v = data.versionIndependentProgId;
  const std::string f = data.friendlyName;
  const std::string c = "CLSID\\" + clsid;

  if (long e = CreateWithDefault(reg, root, p, f)) return e;                  // 1
  if (long e = CreateWithDefault(reg, root, p + "\\CLSID", clsid)) return e;  // 2
  if (long e = CreateWithDefault(reg, root, v, f)) return e;                  // 3
  if (long e = CreateWithDefault(reg, root, v + "\\CLSID", clsid)) return e;  // 4
  if (long e = CreateWithDefault(reg, root, v + "\\CurVer", p)) return e;     // 5
  if (long e = DeleteIfPresent(reg, root, c)) return e;                       // 6
  if (long e = CreateWithDefault(reg, root, c, f)) return e;
  if (long e = CreateWithDefault(reg, root, c + "\\ProgID", p)) return e;          // 7
  if (long e = CreateWithDefault(reg, root, c + "\\VersionIndependentProgID", v))  // 8
    return e;
  if (long e = DeleteIfPresent(reg, root, c + "\\Programmable")) return e;  // 9
  if (long e = reg.CreateKey(root, c + "\\Programmable")) return e;
  const std::string inproc = c + "\\InprocServer32";
  if (long e = CreateWithDefault(reg, root, inproc, ctx.modulePath)) return e;        // 10
  if (long e = reg.SetString(root, inproc, "ThreadingModel", "apartment")) return e;  // 11
  if (!ctx.appId.empty()) {
    if (long e = reg.SetString(root, c, "AppID", ctx.appId)) return e;  // 12
  }
  return CreateWithDefault(reg, root, c + "\\TypeLib", ctx.libId);  // 13
}

long RemoveClassEntries(IRegistryWriter& reg, const ClassRegistrationContext& ctx,
                        const ClassRegistrationData& data, const std::string& clsid) {
  if (long e = DeleteIfPresent(reg, ctx.root, data.progId)) return e;
  if (long e = DeleteIfPresent(reg, ctx.root, data.versionIndependentProgId)) return e;
  return DeleteIfPresent(reg, ctx.root, "CLSID\\" + clsid);
}
