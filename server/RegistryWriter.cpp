#include "RegistryWriter.h"

long DeleteKeyIfEmpty(IRegistryWriter& registry, RegRoot root, const std::string& path) {
  bool subkeys = true;
  long e = registry.HasSubkeys(root, path, &subkeys);
  if (e == kRegFileNotFound) return kRegSuccess;
  if (e != kRegSuccess || subkeys) return e;
  bool values = true;
  e = registry.HasValues(root, path, &values);
  if (e == kRegFileNotFound) return kRegSuccess;
  if (e != kRegSuccess || values) return e;
  e = registry.DeleteKey(root, path);
  return e == kRegFileNotFound ? kRegSuccess : e;
}
