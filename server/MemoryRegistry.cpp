#include "MemoryRegistry.h"

#include <algorithm>

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits "a\b\c"; an empty path or an empty component gives no parts.
bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  if (path.empty()) return false;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (part.empty()) return false;
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (part.empty()) return false;
  parts.push_back(part);
  return true;
}

const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return "HKCR";
    case RegRoot::CurrentUser: return "HKCU";
    case RegRoot::LocalMachine: return "HKLM";
    case RegRoot::Users: return "HKU";
    case RegRoot::CurrentConfig: return "HKCC";
  }
  return "?";
}

}  // namespace

bool CMemoryRegistry::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

void CMemoryRegistry::FailWritesAfter(int successfulWrites, long error) {
  failAfter_ = successfulWrites < 0 ? -1 : writes_ + successfulWrites;
  failError_ = error;
}

long CMemoryRegistry::BeginWrite() {
  if (failAfter_ >= 0 && writes_ >= failAfter_) return failError_;
  ++writes_;
  return kRegSuccess;
}

CMemoryRegistry::Node* CMemoryRegistry::Find(RegRoot root, const std::string& path) {
  return const_cast<Node*>(static_cast<const CMemoryRegistry*>(this)->Find(root, path));
}

const CMemoryRegistry::Node* CMemoryRegistry::Find(RegRoot root, const std::string& path) const {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return nullptr;
  auto r = roots_.find(root);
  if (r == roots_.end()) return nullptr;
  const Node* node = &r->second;
  for (const std::string& part : parts) {
    auto it = node->keys.find(part);
    if (it == node->keys.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

long CMemoryRegistry::CreateKey(RegRoot root, const std::string& path) {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return kRegInvalidParameter;
  if (long e = BeginWrite()) return e;
  Node* node = &roots_[root];
  for (const std::string& part : parts) node = &node->keys[part];
  return kRegSuccess;
}

long CMemoryRegistry::KeyExists(RegRoot root, const std::string& path, bool* exists) {
  if (!exists) return kRegInvalidParameter;
  *exists = Find(root, path) != nullptr;
  return kRegSuccess;
}

long CMemoryRegistry::ReadString(RegRoot root, const std::string& path, const std::string& name,
                                 std::string* data) {
  if (!data) return kRegInvalidParameter;
  const std::optional<std::string> found = GetString(root, path, name);
  if (!found) return kRegFileNotFound;
  *data = *found;
  return kRegSuccess;
}

long CMemoryRegistry::SetString(RegRoot root, const std::string& path, const std::string& name,
                                const std::string& data) {
  Node* node = Find(root, path);
  if (!node) return kRegFileNotFound;
  if (long e = BeginWrite()) return e;
  auto it = node->values.find(name);
  if (it != node->values.end()) {
    it->second = data;
  } else {
    node->values.emplace(name, data);
  }
  return kRegSuccess;
}

long CMemoryRegistry::DeleteValue(RegRoot root, const std::string& path, const std::string& name) {
  Node* node = Find(root, path);
  if (!node) return kRegFileNotFound;
  auto it = node->values.find(name);
  if (it == node->values.end()) return kRegFileNotFound;
  if (long e = BeginWrite()) return e;
  node->values.erase(it);
  return kRegSuccess;
}

long CMemoryRegistry::HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) {
  if (!hasSubkeys) return kRegInvalidParameter;
  const Node* node = Find(root, path);
  if (!node) return kRegFileNotFound;
  *hasSubkeys = !node->keys.empty();
  return kRegSuccess;
}

long CMemoryRegistry::HasValues(RegRoot root, const std::string& path, bool* hasValues) {
  if (!hasValues) return kRegInvalidParameter;
  const Node* node = Find(root, path);
  if (!node) return kRegFileNotFound;
  *hasValues = !node->values.empty();
  return kRegSuccess;
}

long CMemoryRegistry::DeleteKey(RegRoot root, const std::string& path) {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return kRegInvalidParameter;
  std::string leaf = parts.back();
  parts.pop_back();
  std::string parentPath;
  for (const std::string& part : parts) parentPath += (parentPath.empty() ? "" : "\\") + part;
  Node* parent = parentPath.empty() ? nullptr : Find(root, parentPath);
  if (parentPath.empty()) {
    auto r = roots_.find(root);
    parent = r == roots_.end() ? nullptr : &r->second;
  }
  if (!parent) return kRegFileNotFound;
  auto it = parent->keys.find(leaf);
  if (it == parent->keys.end()) return kRegFileNotFound;
  if (long e = BeginWrite()) return e;
  parent->keys.erase(it);
  return kRegSuccess;
}

bool CMemoryRegistry::HasKey(RegRoot root, const std::string& path) const {
  return Find(root, path) != nullptr;
}

std::optional<std::string> CMemoryRegistry::GetString(RegRoot root, const std::string& path,
                                                      const std::string& name) const {
  const Node* node = Find(root, path);
  if (!node) return std::nullopt;
  auto it = node->values.find(name);
  if (it == node->values.end()) return std::nullopt;
  return it->second;
}

void CMemoryRegistry::DumpNode(const Node& node, const std::string& prefix,
                               std::vector<std::string>& out) {
  for (const auto& [name, data] : node.values) out.push_back(prefix + " [" + name + "] = " + data);
  for (const auto& [name, child] : node.keys) {
    std::string path = prefix + "\\" + name;
    out.push_back(path);
    DumpNode(child, path, out);
  }
}

std::vector<std::string> CMemoryRegistry::Dump() const {
  std::vector<std::string> out;
  for (const auto& [root, node] : roots_) DumpNode(node, RootName(root), out);
  return out;
}
