// An in-memory registry behind IRegistryWriter: the registrar's and the class
// entries' tests and fuzzing run against it. Key and value names compare
// case-insensitively (ASCII), as in the Win32 registry, and keep the case they
// were created with. A write can be made to fail after a number of successful
// writes, to test how failures travel.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RegistryWriter.h"

class CMemoryRegistry final : public IRegistryWriter {
 public:
  long CreateKey(RegRoot root, const std::string& path) override;
  long KeyExists(RegRoot root, const std::string& path, bool* exists) override;
  long ReadString(RegRoot root, const std::string& path, const std::string& name,
                  std::string* data) override;
  long SetString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& data) override;
  long DeleteValue(RegRoot root, const std::string& path, const std::string& name) override;
  long HasSubkeys(RegRoot root, const std::string& path, bool* hasSubkeys) override;
  long HasValues(RegRoot root, const std::string& path, bool* hasValues) override;
  long DeleteKey(RegRoot root, const std::string& path) override;

  // Every write (create, set, delete) after the next `successfulWrites` ones
  // fails with `error`; a negative count never fails.
  void FailWritesAfter(int successfulWrites, long error);
  int WriteCount() const { return writes_; }

  bool HasKey(RegRoot root, const std::string& path) const;
  std::optional<std::string> GetString(RegRoot root, const std::string& path,
                                       const std::string& name) const;
  // Every key as "ROOT\path" and every value as "ROOT\path [name] = data"
  // ("[]" for the default value), sorted case-insensitively: for comparing
  // whole registries in tests.
  std::vector<std::string> Dump() const;

  bool operator==(const CMemoryRegistry& other) const { return Dump() == other.Dump(); }

 private:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct Node {
    std::map<std::string, Node, NoCaseLess> keys;
    std::map<std::string, std::string, NoCaseLess> values;
  };

  long BeginWrite();
  Node* Find(RegRoot root, const std::string& path);
  const Node* Find(RegRoot root, const std::string& path) const;
  static void DumpNode(const Node& node, const std::string& prefix, std::vector<std::string>& out);

  std::map<RegRoot, Node> roots_;
  int writes_ = 0;
  int failAfter_ = -1;
  long failError_ = kRegSuccess;
};
