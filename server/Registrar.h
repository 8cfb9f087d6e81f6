// CRegistrar: interprets registration scripts of the classic registrar
// language against an IRegistryWriter. Plain C++, no platform headers, so the
// parser is tested and fuzzed natively.
//
// The language, as this server uses it:
//   script   := { root '{' { item } '}' }
//   root     := HKCR | HKCU | HKLM | HKU | HKCC (or their HKEY_... names)
//   item     := 'val' name '=' 's' string          a named string value
//             | [NoRemove | ForceRemove] name ['=' 's' string] ['{' { item } '}']
//   name, string: a 'quoted' text ('' stands for one quote) or a bare word.
//   %NAME% inside a name or string stands for a replacement; %% for '%'.
// Registration creates every key (ForceRemove ones deleted first, with their
// subkeys) and sets the values. Removal deletes the named values and then
// every key that has no subkeys left; NoRemove keys stay, ForceRemove keys go
// with all their subkeys; absent keys and values are passed over.
//
// The whole script is parsed before the registry is touched: a malformed
// script, an unknown replacement or an unsupported value type fails with a
// message naming the line, and nothing is written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RegistryWriter.h"

enum class RegistrarAction { Register, Unregister };

struct RegistrarStatus {
  enum class Code { Ok, SyntaxError, RegistryError };
  Code code = Code::Ok;
  long win32Error = kRegSuccess;  // the failed registry call's code, for RegistryError
  int line = 0;                   // the script line the failure belongs to
  std::string message;
  bool ok() const { return code == Code::Ok; }
};

// Names are matched without regard to case.
using RegistrarReplacements = std::vector<std::pair<std::string, std::string>>;

class CRegistrar {
 public:
  explicit CRegistrar(RegistrarReplacements replacements);
  RegistrarStatus Run(std::string_view script, RegistrarAction action,
                      IRegistryWriter& registry) const;

  // Nesting deeper than this is refused, so hostile scripts cannot exhaust the stack.
  static constexpr int kMaxDepth = 32;

 private:
  RegistrarReplacements replacements_;
};

// The entry point for one-shot callers and the fuzz target.
RegistrarStatus RunRegistrarScript(std::string_view script,
                                   const RegistrarReplacements& replacements,
                                   IRegistryWriter& registry,
                                   RegistrarAction action = RegistrarAction::Register);
