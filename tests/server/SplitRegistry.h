// A model of the registry's two views on 64-bit Windows for the removal
// tests: below the classes root, CLSID and Interface keys belong to each view,
// everything else is shared. Two CSplitRegistryView objects over one
// CSplitRegistry are the 64-bit and the 32-bit process's writers.
#pragma once

#include <string>

#include "MemoryRegistry.h"

struct CSplitRegistry {
  CMemoryRegistry shared;
  CMemoryRegistry own[2];  // CLSID and Interface of each view
};

class CSplitRegistryView final : public IRegistryWriter {
 public:
  CSplitRegistryView(CSplitRegistry& registry, int view) : registry_(registry), view_(view) {}

  long CreateKey(RegRoot root, const std::string& path) override {
    return At(root, path).CreateKey(root, path);
  }
  long KeyExists(RegRoot root, const std::string& path, bool* exists) override {
    return At(root, path).KeyExists(root, path, exists);
  }
  long ReadString(RegRoot root, const std::string& path, const std::string& name,
                  std::string* data) override {
    return At(root, path).ReadString(root, path, name, data);
  }
  long SetString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& data) override {
    return At(root, path).SetString(root, path, name, data);
  }
  long DeleteValue(RegRoot root, const std::string& path, const std::string& name) override {
    return At(root, path).DeleteValue(root, path, name);
  }
  long HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) override {
    return At(root, path).HasSubkeys(root, path, hasSubkeys);
  }
  long HasValues(RegRoot root, const std::string& path, bool* hasValues) override {
    return At(root, path).HasValues(root, path, hasValues);
  }
  long DeleteKey(RegRoot root, const std::string& path) override {
    return At(root, path).DeleteKey(root, path);
  }

 private:
  static bool StartsWith(const std::string& path, const std::string& key) {
    if (path.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
      char a = path[i], b = key[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return path.size() == key.size() || path[key.size()] == '\\';
  }
  CMemoryRegistry& At(RegRoot root, const std::string& path) {
    const bool split = root == RegRoot::ClassesRoot &&
                       (StartsWith(path, "CLSID") || StartsWith(path, "Interface"));
    return split ? registry_.own[view_] : registry_.shared;
  }

  CSplitRegistry& registry_;
  int view_;
};
