#include "Registrar.h"

#include <cstddef>
#include <memory>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct Token {
  enum class Kind { End, OpenBrace, CloseBrace, Equals, Word, Quoted };
  Kind kind = Kind::End;
  std::string text;  // raw text of a word or quoted string, quotes undone
  int line = 1;
};

struct ParseError {
  int line;
  std::string message;
};

class CTokenizer {
 public:
  explicit CTokenizer(std::string_view text) : text_(text) {}

  // false with `error` set on a malformed token.
  bool Next(Token& token, ParseError& error) {
    SkipSpace();
    token = Token{};
    token.line = line_;
    if (pos_ >= text_.size()) return true;
    char c = text_[pos_];
    if (c == '{' || c == '}' || c == '=') {
      token.kind = c == '{'   ? Token::Kind::OpenBrace
                   : c == '}' ? Token::Kind::CloseBrace
                              : Token::Kind::Equals;
      token.text = std::string(1, c);
      ++pos_;
      return true;
    }
    if (c == '\'') {
      ++pos_;
      token.kind = Token::Kind::Quoted;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') {
          error = {token.line, "unterminated quoted string"};
          return false;
        }
        char q = text_[pos_++];
        if (q == '\'') {
          if (pos_ < text_.size() && text_[pos_] == '\'') {
            token.text += '\'';
            ++pos_;
            continue;
          }
          return true;
        }
        if (q == '\0') {
          error = {token.line, "NUL character in the script"};
          return false;
        }
        token.text += q;
      }
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      error = {line_, "unexpected control character in the script"};
      return false;
    }
    token.kind = Token::Kind::Word;
    while (pos_ < text_.size()) {
      char w = text_[pos_];
      if (w == ' ' || w == '\t' || w == '\r' || w == '\n' || w == '{' || w == '}' || w == '=' ||
          w == '\'')
        break;
      if (static_cast<unsigned char>(w) < 0x20) {
        error = {line_, "unexpected control character in the script"};
        return false;
      }
      token.text += w;
      ++pos_;
    }
    return true;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

enum class KeyFlag { Normal, NoRemove, ForceRemove };

struct ScriptItem;

struct ScriptKey {
  std::string name;
  KeyFlag flag = KeyFlag::Normal;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<ScriptItem> items;
  int line = 0;
};

struct ScriptItem {
  bool isValue = false;
  std::string valueName;  // for a value
  std::string valueData;
  std::unique_ptr<ScriptKey> key;  // for a key
  int line = 0;
};

struct ScriptRoot {
  RegRoot root;
  std::vector<ScriptItem> items;
};

bool ParseRootName(std::string_view word, RegRoot& root) {
  static const struct {
    const char* shortName;
    const char* longName;
    RegRoot root;
  } kRoots[] = {
      {"HKCR", "HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
      {"HKCU", "HKEY_CURRENT_USER", RegRoot::CurrentUser},
      {"HKLM", "HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
      {"HKU", "HKEY_USERS", RegRoot::Users},
      {"HKCC", "HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig},
  };
  for (const auto& r : kRoots) {
    if (EqualNoCase(word, r.shortName) || EqualNoCase(word, r.longName)) {
      root = r.root;
      return true;
    }
  }
  return false;
}

class CParser {
 public:
  CParser(std::string_view text, const RegistrarReplacements& replacements)
      : tokens_(text), replacements_(replacements) {}

  bool Parse(std::vector<ScriptRoot>& roots, ParseError& error) {
    if (!Advance(error)) return false;
    while (token_.kind != Token::Kind::End) {
      if (token_.kind != Token::Kind::Word) return Fail(error, "expected a root key such as HKCR");
      ScriptRoot root{};
      if (!ParseRootName(token_.text, root.root))
        return Fail(error, "unknown root key '" + token_.text + "'");
      if (!Advance(error)) return false;
      if (token_.kind != Token::Kind::OpenBrace)
        return Fail(error, "expected '{' after the root key");
      if (!Advance(error)) return false;
      if (!ParseItems(root.items, 1, /*valuesAllowed=*/false, error)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  bool Fail(ParseError& error, std::string message) {
    error = {token_.line, std::move(message)};
    return false;
  }

  bool Advance(ParseError& error) { return tokens_.Next(token_, error); }

  bool IsKeyword(const char* word) const {
    return token_.kind == Token::Kind::Word && EqualNoCase(token_.text, word);
  }

  // Expands %NAME% and %%.
  bool Expand(const std::string& raw, std::string& out, ParseError& error) {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        out += raw[i];
        continue;
      }
      size_t end = raw.find('%', i + 1);
      if (end == std::string::npos) return Fail(error, "unmatched '%' in '" + raw + "'");
      std::string_view name(raw.data() + i + 1, end - i - 1);
      if (name.empty()) {
        out += '%';
      } else {
        const std::string* value = nullptr;
        for (const auto& [n, v] : replacements_) {
          if (EqualNoCase(n, name)) {
            value = &v;
            break;
          }
        }
        if (!value) return Fail(error, "unknown replacement %" + std::string(name) + "%");
        out += *value;
      }
      i = end;
    }
    return true;
  }

  // A key or value name, or a string: a quoted text or a bare word.
  bool TakeText(std::string& out, const char* what, ParseError& error) {
    if (token_.kind != Token::Kind::Word && token_.kind != Token::Kind::Quoted)
      return Fail(error, std::string("expected ") + what);
    if (!Expand(token_.text, out, error)) return false;
    return Advance(error);
  }

  bool CheckKeyName(const std::string& name, ParseError& error) {
    if (name.empty()) return Fail(error, "empty key name");
    size_t component = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
      if (i == name.size() || name[i] == '\\') {
        if (component == 0) return Fail(error, "empty component in key name '" + name + "'");
        if (component > 255) return Fail(error, "key name component longer than 255 characters");
        component = 0;
      } else {
        ++component;
      }
    }
    return true;
  }

  // '=' 's' string
  bool ParseAssignment(std::string& data, ParseError& error) {
    if (token_.kind != Token::Kind::Equals) return Fail(error, "expected '='");
    if (!Advance(error)) return false;
    if (token_.kind != Token::Kind::Word) return Fail(error, "expected a value type");
    if (!EqualNoCase(token_.text, "s"))
      return Fail(error, "unsupported value type '" + token_.text + "' (only s is supported)");
    if (!Advance(error)) return false;
    return TakeText(data, "a string value", error);
  }

  // Items up to and including the closing brace.
  bool ParseItems(std::vector<ScriptItem>& items, int depth, bool valuesAllowed,
                  ParseError& error) {
    if (depth > CRegistrar::kMaxDepth) return Fail(error, "keys nested too deeply");
    for (;;) {
      if (token_.kind == Token::Kind::End)
        return Fail(error, "missing '}' at the end of the script");
      if (token_.kind == Token::Kind::CloseBrace) return Advance(error);
      ScriptItem item;
      item.line = token_.line;
      if (IsKeyword("val")) {
        if (!valuesAllowed) return Fail(error, "a root key cannot hold values");
        item.isValue = true;
        if (!Advance(error)) return false;
        if (!TakeText(item.valueName, "a value name", error)) return false;
        if (item.valueName.empty()) return Fail(error, "empty value name");
        if (!ParseAssignment(item.valueData, error)) return false;
      } else {
        auto key = std::make_unique<ScriptKey>();
        key->line = token_.line;
        if (IsKeyword("NoRemove") || IsKeyword("ForceRemove")) {
          key->flag = IsKeyword("NoRemove") ? KeyFlag::NoRemove : KeyFlag::ForceRemove;
          if (!Advance(error)) return false;
        } else if (IsKeyword("Delete")) {
          return Fail(error, "the Delete keyword is not supported");
        }
        if (!TakeText(key->name, "a key name", error)) return false;
        if (!CheckKeyName(key->name, error)) return false;
        if (token_.kind == Token::Kind::Equals) {
          key->hasDefault = true;
          if (!ParseAssignment(key->defaultValue, error)) return false;
        }
        if (token_.kind == Token::Kind::OpenBrace) {
          if (!Advance(error)) return false;
          if (!ParseItems(key->items, depth + 1, /*valuesAllowed=*/true, error)) return false;
        }
        item.key = std::move(key);
      }
      items.push_back(std::move(item));
    }
  }

  CTokenizer tokens_;
  Token token_;
  const RegistrarReplacements& replacements_;
};

RegistrarStatus RegistryFailure(long error, int line, const std::string& what,
                                const std::string& path) {
  RegistrarStatus status;
  status.code = RegistrarStatus::Code::RegistryError;
  status.win32Error = error;
  status.line = line;
  status.message = what + " '" + path + "' failed with error " + std::to_string(error);
  return status;
}

std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "\\" + name;
}

RegistrarStatus RegisterItems(IRegistryWriter& reg, RegRoot root, const std::string& path,
                              const std::vector<ScriptItem>& items);

RegistrarStatus RegisterKey(IRegistryWriter& reg, RegRoot root, const std::string& parent,
                            const ScriptKey& key) {
  std::string path = JoinPath(parent, key.name);
  if (key.flag == KeyFlag::ForceRemove) {
    long e = reg.DeleteKey(root, path);
    if (e != kRegSuccess && e != kRegFileNotFound)
      return RegistryFailure(e, key.line, "deleting", path);
  }
  if (long e = reg.CreateKey(root, path)) return RegistryFailure(e, key.line, "creating", path);
  if (key.hasDefault) {
    if (long e = reg.SetString(root, path, "", key.defaultValue))
      return RegistryFailure(e, key.line, "setting the default value of", path);
  }
  return RegisterItems(reg, root, path, key.items);
}

RegistrarStatus RegisterItems(IRegistryWriter& reg, RegRoot root, const std::string& path,
                              const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) {
    if (item.isValue) {
      if (long e = reg.SetString(root, path, item.valueName, item.valueData))
        return RegistryFailure(e, item.line, "setting value " + item.valueName + " of", path);
    } else {
      RegistrarStatus s = RegisterKey(reg, root, path, *item.key);
      if (!s.ok()) return s;
    }
  }
  return {};
}

RegistrarStatus UnregisterItems(IRegistryWriter& reg, RegRoot root, const std::string& path,
                                const std::vector<ScriptItem>& items);

RegistrarStatus UnregisterKey(IRegistryWriter& reg, RegRoot root, const std::string& parent,
                              const ScriptKey& key) {
  std::string path = JoinPath(parent, key.name);
  bool exists = false;
  if (long e = reg.KeyExists(root, path, &exists))
    return RegistryFailure(e, key.line, "opening", path);
  if (!exists) return {};
  if (key.flag == KeyFlag::ForceRemove) {
    long e = reg.DeleteKey(root, path);
    if (e != kRegSuccess && e != kRegFileNotFound)
      return RegistryFailure(e, key.line, "deleting", path);
    return {};
  }
  RegistrarStatus s = UnregisterItems(reg, root, path, key.items);
  if (!s.ok() || key.flag == KeyFlag::NoRemove) return s;
  bool hasSubkeys = true;
  if (long e = reg.HasSubkeys(root, path, &hasSubkeys))
    return RegistryFailure(e, key.line, "querying", path);
  if (!hasSubkeys) {
    long e = reg.DeleteKey(root, path);
    if (e != kRegSuccess && e != kRegFileNotFound)
      return RegistryFailure(e, key.line, "deleting", path);
  }
  return {};
}

RegistrarStatus UnregisterItems(IRegistryWriter& reg, RegRoot root, const std::string& path,
                                const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) {
    if (item.isValue) {
      long e = reg.DeleteValue(root, path, item.valueName);
      if (e != kRegSuccess && e != kRegFileNotFound)
        return RegistryFailure(e, item.line, "deleting value " + item.valueName + " of", path);
    } else {
      RegistrarStatus s = UnregisterKey(reg, root, path, *item.key);
      if (!s.ok()) return s;
    }
  }
  return {};
}

}  // namespace

CRegistrar::CRegistrar(RegistrarReplacements replacements)
    : replacements_(std::move(replacements)) {}

RegistrarStatus CRegistrar::Run(std::string_view script, RegistrarAction action,
                                IRegistryWriter& registry) const {
  std::vector<ScriptRoot> roots;
  ParseError error{0, {}};
  CParser parser(script, replacements_);
  if (!parser.Parse(roots, error)) {
    RegistrarStatus status;
    status.code = RegistrarStatus::Code::SyntaxError;
    status.line = error.line;
    status.message = "line " + std::to_string(error.line) + ": " + error.message;
    return status;
  }
  for (const ScriptRoot& root : roots) {
    RegistrarStatus s = action == RegistrarAction::Register
                            ? RegisterItems(registry, root.root, "", root.items)
                            : UnregisterItems(registry, root.root, "", root.items);
    if (!s.ok()) return s;
  }
  return {};
}

RegistrarStatus RunRegistrarScript(std::string_view script,
                                   const RegistrarReplacements& replacements,
                                   IRegistryWriter& registry, RegistrarAction action) {
  return CRegistrar(replacements).Run(script, action, registry);
}
