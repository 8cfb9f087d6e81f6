/*
 * Runs registrar scripts against an in-memory registry and checks the keys, values and status that
 * result. Apart from the comparison of the script file, the tests go through RunScript, then
 * compare Dump() with expected lines or, for refused scripts, check that WriteCount() is still
 * zero. Removal runs the same script again with the other action, normally after a registration.
 * The tests share only constants and build their own CMemoryRegistry, so their order does not
 * matter. Bad input comes from a table of malformed scripts and from seeded random edits of
 * kAppIdScript.
 */
#include "Registrar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AppIdScript.h"
#include "MemoryRegistry.h"

namespace {

// Any text serves: the registrar copies replacements as they are.
const std::string kAppId = "{APPID-OF-THE-TEST}";
const RegistrarReplacements kReplacements = {{"APPID", kAppId}};

using Lines = std::vector<std::string>;

// The defaults cover the common case, registration with APPID defined. The script is only viewed,
// so a temporary string passed here lives just until the end of the calling expression.
RegistrarStatus RunScript(CMemoryRegistry& reg, std::string_view script,
                          RegistrarAction action = RegistrarAction::Register,
                          const RegistrarReplacements& replacements = kReplacements) {
  return RunRegistrarScript(script, replacements, reg, action);
}

TEST(RegistrarTest, CommittedScriptIsTheModulesScript) {
  // Binary mode stops Windows from translating line endings, so a file that differs from
  // kAppIdScript only in CRLF against LF still fails the comparison.
  std::ifstream in(VQ_APPID_SCRIPT_FILE, std::ios::binary);
  ASSERT_TRUE(in) << VQ_APPID_SCRIPT_FILE;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, kAppIdScript);
}

TEST(RegistrarTest, AppIdScriptRegistersBothKeys) {
  CMemoryRegistry reg;
  RegistrarStatus s = RunScript(reg, kAppIdScript);
  ASSERT_TRUE(s.ok()) << s.message;
  // Dump() lists keys in sorted order, not script order: "DOZororaviv.DLL" comes before the
  // "{...}" key although the script creates the latter first, as RegistryFailureStopsAndIsReported
  // shows.
  EXPECT_EQ(reg.Dump(), (Lines{
                            "HKCR\\AppID",
                            "HKCR\\AppID\\DOZororaviv.DLL",
                            "HKCR\\AppID\\DOZororaviv.DLL [AppID] = " + kAppId,
                            "HKCR\\AppID\\" + kAppId,
                            "HKCR\\AppID\\" + kAppId + " [] = DOZororaviv",
                        }));
}

TEST(RegistrarTest, AppIdScriptRemovalKeepsTheAppIdKeyAndOthersEntries) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "AppID\\{OTHER}"), kRegSuccess);
  // The copy is an independent snapshot. It already holds AppID and {OTHER}, so the final
  // comparison fails if removal takes either away or leaves anything of its own behind.
  CMemoryRegistry before = reg;
  ASSERT_TRUE(RunScript(reg, kAppIdScript).ok());
  RegistrarStatus s = RunScript(reg, kAppIdScript, RegistrarAction::Unregister);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(reg.Dump(), before.Dump());
}

TEST(RegistrarTest, RemovalKeepsKeysThatStillHaveSubkeys) {
  CMemoryRegistry reg;
  ASSERT_TRUE(RunScript(reg, kAppIdScript).ok());
  // The added subkey is what holds the DLL key in place. Its script-written AppID value must still
  // go, while the foreign value "Other" stays; the {APPID} key has no subkeys and disappears
  // entirely.
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "AppID\\DOZororaviv.DLL\\Added"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, "AppID\\DOZororaviv.DLL", "Other", "x"),
            kRegSuccess);
  ASSERT_TRUE(RunScript(reg, kAppIdScript, RegistrarAction::Unregister).ok());
  EXPECT_EQ(reg.Dump(), (Lines{
                            "HKCR\\AppID",
                            "HKCR\\AppID\\DOZororaviv.DLL",
                            "HKCR\\AppID\\DOZororaviv.DLL [Other] = x",
                            "HKCR\\AppID\\DOZororaviv.DLL\\Added",
                        }));
}

TEST(RegistrarTest, RemovalOfNothingRegisteredChangesNothing) {
  CMemoryRegistry empty;
  ASSERT_TRUE(RunScript(empty, kAppIdScript, RegistrarAction::Unregister).ok());
  EXPECT_TRUE(empty.Dump().empty());
  // Removal must not create AppID on the way to the keys it looks for, nor count a write for keys
  // that are absent.
  EXPECT_EQ(empty.WriteCount(), 0);

  CMemoryRegistry onlyAppId;
  ASSERT_EQ(onlyAppId.CreateKey(RegRoot::ClassesRoot, "AppID"), kRegSuccess);
  ASSERT_TRUE(RunScript(onlyAppId, kAppIdScript, RegistrarAction::Unregister).ok());
  EXPECT_EQ(onlyAppId.Dump(), (Lines{"HKCR\\AppID"}));
}

// Repetition exposes leftovers that build up, or a second registration that behaves differently
// after a removal.
TEST(RegistrarTest, HundredRoundsLeaveTheRegistryAsBefore) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "AppID\\{OTHER}"), kRegSuccess);
  CMemoryRegistry before = reg;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(RunScript(reg, kAppIdScript).ok());
    ASSERT_TRUE(RunScript(reg, kAppIdScript, RegistrarAction::Unregister).ok());
  }
  EXPECT_EQ(reg.Dump(), before.Dump());
}

TEST(RegistrarTest, LanguageFeatures) {
  CMemoryRegistry reg;
  // Covers the long root name, unquoted names and data, and quoted text in which '' stands for one
  // quote and %% for one percent sign. %appid% finds APPID, so replacement names ignore case:
  // '100%% %appid%' becomes "100% {APPID-OF-THE-TEST}". Outer has no value and therefore gets no
  // "[]" line, whereas the empty string given to Named Value is stored and listed.
  const char* script =
      "HKEY_CLASSES_ROOT { Bare.Name = s plain\n"
      "  'It''s' = s '100%% %appid%'\n"
      "  Outer { Inner { val 'Named Value' = s '' } }\n"
      "}\n"
      "HKCU { Software { Vq } }\n";
  RegistrarStatus s = RunScript(reg, script);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(reg.Dump(), (Lines{
                            "HKCR\\Bare.Name",
                            "HKCR\\Bare.Name [] = plain",
                            "HKCR\\It's",
                            "HKCR\\It's [] = 100% " + kAppId,
                            "HKCR\\Outer",
                            "HKCR\\Outer\\Inner",
                            "HKCR\\Outer\\Inner [Named Value] = ",
                            "HKCU\\Software",
                            "HKCU\\Software\\Vq",
                        }));
}

// ForceRemove empties an existing K before writing it, so Old and Stale\Deeper vanish on
// registration. On removal it deletes the whole tree, including AddedLater, which under a plain
// key would have kept the key alive.
TEST(RegistrarTest, ForceRemoveReplacesTheWholeKeyAndRemovesIt) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "K\\Stale\\Deeper"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, "K", "Old", "1"), kRegSuccess);
  const char* script = "HKCR { ForceRemove K = s 'new' { Fresh } }";
  ASSERT_TRUE(RunScript(reg, script).ok());
  EXPECT_EQ(reg.Dump(), (Lines{"HKCR\\K", "HKCR\\K [] = new", "HKCR\\K\\Fresh"}));

  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "K\\AddedLater"), kRegSuccess);
  ASSERT_TRUE(RunScript(reg, script, RegistrarAction::Unregister).ok());
  EXPECT_TRUE(reg.Dump().empty());
}

TEST(RegistrarTest, NoRemoveKeyStaysButItsContentGoes) {
  CMemoryRegistry reg;
  // V belongs to Keep because of val, while Child is a subkey. Removal deletes both and leaves
  // only the key marked NoRemove.
  const char* script = "HKCR { NoRemove Keep { val V = s 'x' Child } }";
  ASSERT_TRUE(RunScript(reg, script).ok());
  ASSERT_TRUE(RunScript(reg, script, RegistrarAction::Unregister).ok());
  EXPECT_EQ(reg.Dump(), (Lines{"HKCR\\Keep"}));
}

TEST(RegistrarTest, RegistryFailureStopsAndIsReported) {
  CMemoryRegistry reg;
  // Two writes succeed and the third fails. The successful ones create AppID and the {APPID} key,
  // so the failure hits that key's default value, which is missing from the dump below.
  reg.FailWritesAfter(2, kRegAccessDenied);
  RegistrarStatus s = RunScript(reg, kAppIdScript);
  EXPECT_EQ(s.code, RegistrarStatus::Code::RegistryError);
  EXPECT_EQ(s.win32Error, kRegAccessDenied);
  // Lines count from 1 within kAppIdScript, so moving that value to another line of the script
  // changes this number.
  EXPECT_EQ(s.line, 5);
  // What was written before the failure stays.
  EXPECT_EQ(reg.Dump(), (Lines{"HKCR\\AppID", "HKCR\\AppID\\" + kAppId}));
}

TEST(RegistrarTest, RemovalFailureIsReported) {
  CMemoryRegistry reg;
  ASSERT_TRUE(RunScript(reg, kAppIdScript).ok());
  // Armed only after registration has succeeded, so the first deletion fails. Deletions count as
  // writes too.
  reg.FailWritesAfter(0, kRegAccessDenied);
  RegistrarStatus s = RunScript(reg, kAppIdScript, RegistrarAction::Unregister);
  EXPECT_EQ(s.code, RegistrarStatus::Code::RegistryError);
  EXPECT_EQ(s.win32Error, kRegAccessDenied);
}

// One script that must be refused, with the 1-based line to be reported and a fragment that the
// message must contain.
struct MalformedCase {
  const char* script;
  int line;
  const char* message;
};

class RegistrarMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RegistrarMalformedTest, FailsClearlyAndWritesNothing) {
  const MalformedCase& c = GetParam();
  CMemoryRegistry reg;
  // Both actions use the same registry, and the checks after the loop show that neither wrote to
  // it. Removal therefore has to parse as strictly as registration.
  for (RegistrarAction action : {RegistrarAction::Register, RegistrarAction::Unregister}) {
    RegistrarStatus s = RunScript(reg, c.script, action);
    EXPECT_EQ(s.code, RegistrarStatus::Code::SyntaxError) << c.script;
    EXPECT_EQ(s.line, c.line) << c.script;
    EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with "line ".
    EXPECT_EQ(s.message.rfind("line ", 0), 0u) << s.message;
  }
  EXPECT_EQ(reg.WriteCount(), 0);
  EXPECT_TRUE(reg.Dump().empty());
}

const MalformedCase kMalformed[] = {
    {"HKCR", 1, "expected '{'"},
    {"HKCR {\n a\n", 3, "missing '}'"},
    {"HKXX { }", 1, "unknown root key"},
    {"{ }", 1, "expected a root key"},
    {"'HKCR' { }", 1, "expected a root key"},
    {"HKCR { a }\n}", 2, "expected a root key"},
    {"HKCR {\n 'a = s 'x' }", 2, "unterminated quoted string"},
    {"HKCR { 'a\n' }", 1, "unterminated quoted string"},
    {"HKCR { a = d '1' }", 1, "unsupported value type 'd'"},
    {"HKCR { a = 'x' }", 1, "expected a value type"},
    {"HKCR { a = s }", 1, "expected a string value"},
    {"HKCR { a = }", 1, "expected a value type"},
    {"HKCR { a = s 'x' = s 'y' }", 1, "expected a key name"},
    {"HKCR { val a = s 'x' }", 1, "a root key cannot hold values"},
    {"HKCR { k { val = s 'x' } }", 1, "expected a value name"},
    {"HKCR { k { val '' = s 'x' } }", 1, "empty value name"},
    {"HKCR { k { val v 'x' } }", 1, "expected '='"},
    {"HKCR { '%NOPE%' }", 1, "unknown replacement %NOPE%"},
    {"HKCR { k = s '%APPID' }", 1, "unmatched '%'"},
    {"HKCR { '' }", 1, "empty key name"},
    {"HKCR { 'a\\\\b' }", 1, "empty component"},
    {"HKCR { 'a\\' }", 1, "empty component"},
    {"HKCR { Delete k }", 1, "Delete keyword is not supported"},
    {"HKCR { NoRemove }", 1, "expected a key name"},
    {"HKCR { k }\nHKCR {\n", 3, "missing '}'"},
    {"HKCR { k\x01 }", 1, "control character"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RegistrarMalformedTest, ::testing::ValuesIn(kMalformed));

TEST(RegistrarTest, NulInsideTextFails) {
  CMemoryRegistry reg;
  // The explicit length carries the NUL into the string; built from the pointer alone, it would
  // end after "'a".
  std::string script("HKCR { 'a\0b' }", 15);
  RegistrarStatus s = RunScript(reg, script);
  EXPECT_EQ(s.code, RegistrarStatus::Code::SyntaxError);
  EXPECT_EQ(reg.WriteCount(), 0);
}

TEST(RegistrarTest, NestingLimit) {
  // Builds depth nested blocks, the root's own included: nested(2) gives "HKCR { k { k } } ".
  auto nested = [](int depth) {
    std::string s = "HKCR ";
    for (int i = 0; i < depth; ++i) s += "{ k ";
    for (int i = 0; i < depth; ++i) s += "} ";
    return s;
  };
  CMemoryRegistry reg;
  EXPECT_TRUE(RunScript(reg, nested(CRegistrar::kMaxDepth)).ok());
  CMemoryRegistry deep;
  // The outer levels are valid on their own, but the zero write count below shows that none of
  // them is created before the limit is noticed.
  RegistrarStatus s = RunScript(deep, nested(10000));
  EXPECT_EQ(s.code, RegistrarStatus::Code::SyntaxError);
  EXPECT_NE(s.message.find("nested too deeply"), std::string::npos) << s.message;
  EXPECT_EQ(deep.WriteCount(), 0);
}

TEST(RegistrarTest, KeyNameLengthLimit) {
  CMemoryRegistry reg;
  // 255 characters is the Windows limit for one key name, so 256 is the first length to be
  // refused.
  EXPECT_TRUE(RunScript(reg, "HKCR { '" + std::string(255, 'k') + "' }").ok());
  RegistrarStatus s = RunScript(reg, "HKCR { '" + std::string(256, 'k') + "' }");
  EXPECT_EQ(s.code, RegistrarStatus::Code::SyntaxError);
}

// Mutated scripts either run or fail with a status; a syntax error writes nothing.
TEST(RegistrarTest, MutatedScriptsFailCleanly) {
  // The fixed seed, used with plain modulo instead of a library distribution, yields the same
  // scripts on every run, so a failure can be reproduced.
  std::mt19937 random(20261218);
  const std::string alphabet = "{}='% \t\r\nsvalNoRemoveForceRemoveHKCR\\x\0\xff";
  const std::string base(kAppIdScript);
  for (int i = 0; i < 3000; ++i) {
    std::string script = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which allows insertion at the end and avoids a modulo by
      // zero on an empty script. Erasing and replacing need an existing character, hence their
      // checks.
      size_t at = random() % (script.size() + 1);
      switch (random() % 3) {
        case 0:
          if (at < script.size()) script.erase(at, 1 + random() % 8);
          break;
        case 1: script.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        default:
          if (at < script.size()) script[at] = alphabet[random() % alphabet.size()];
          break;
      }
    }
    for (RegistrarAction action : {RegistrarAction::Register, RegistrarAction::Unregister}) {
      CMemoryRegistry reg;
      RegistrarStatus s = RunScript(reg, script, action);
      if (s.code == RegistrarStatus::Code::SyntaxError) {
        EXPECT_EQ(reg.WriteCount(), 0) << script;
        EXPECT_FALSE(s.message.empty());
      } else {
        // No write failure is armed here, so a script that parses has to run to the end; a
        // RegistryError would be a failure.
        EXPECT_TRUE(s.ok()) << s.message;
      }
    }
  }
}

// A script without any root block is valid, whether it has no characters or only whitespace.
TEST(RegistrarTest, EmptyScriptDoesNothing) {
  CMemoryRegistry reg;
  EXPECT_TRUE(RunScript(reg, "").ok());
  EXPECT_TRUE(RunScript(reg, " \r\n\t").ok());
  EXPECT_EQ(reg.WriteCount(), 0);
}

}  // namespace
