// A type library's registry entries written and removed through the writer
// interface: the keys RegisterTypeLib writes, the Interface keys in both
// views, and removal that keeps what another platform or version holds.
#include "TypeLibEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryRegistry.h"

namespace {

using Lines = std::vector<std::string>;

TypeLibEntries Library(const std::string& platform = "win64") {
  TypeLibEntries t;
  t.libId = "{LIB}";
  t.version = "1.0";
  t.name = "Test 1.0 Type Library";
  t.lcid = "0";
  t.platform = platform;
  t.path = "C:\\" + platform + "\\test.dll";
  t.flags = "8";
  t.helpDir = "";
  t.interfaces = {{"{DUAL}", "IDual", false}, {"{EVENTS}", "_Events", true}};
  return t;
}

Lines InterfaceLines(const std::string& iid, const std::string& name, const char* marshaler) {
  const std::string i = "HKCR\\Interface\\" + iid;
  return {i,
          i + " [] = " + name,
          i + "\\ProxyStubClsid",
          i + "\\ProxyStubClsid [] = " + marshaler,
          i + "\\ProxyStubClsid32",
          i + "\\ProxyStubClsid32 [] = " + marshaler,
          i + "\\TypeLib",
          i + "\\TypeLib [] = {LIB}",
          i + "\\TypeLib [Version] = 1.0"};
}

Lines AllInterfaceLines() {
  Lines all = {"HKCR\\Interface"};
  for (const Lines& part : {InterfaceLines("{DUAL}", "IDual", kAutomationMarshaler),
                            InterfaceLines("{EVENTS}", "_Events", kDispatchMarshaler)})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(TypeLibEntriesTest, WritesWhatRegisterTypeLibWrites) {
  CMemoryRegistry view, other;
  ASSERT_EQ(WriteTypeLibEntries(view, &other, Library()), kRegSuccess);
  Lines expected = AllInterfaceLines();
  const std::string v = "HKCR\\TypeLib\\{LIB}\\1.0";
  const Lines library = {"HKCR\\TypeLib",
                         "HKCR\\TypeLib\\{LIB}",
                         v,
                         v + " [] = Test 1.0 Type Library",
                         v + "\\0",
                         v + "\\0\\win64",
                         v + "\\0\\win64 [] = C:\\win64\\test.dll",
                         v + "\\FLAGS",
                         v + "\\FLAGS [] = 8",
                         v + "\\HELPDIR",
                         v + "\\HELPDIR [] = "};
  expected.insert(expected.end(), library.begin(), library.end());
  EXPECT_EQ(view.Dump(), expected);
  EXPECT_EQ(other.Dump(), AllInterfaceLines()) << "the other view gets the Interface keys only";
}

TEST(TypeLibEntriesTest, PlatformRemovalKeepsTheOtherPlatform) {
  CMemoryRegistry reg;
  ASSERT_EQ(WriteTypeLibEntries(reg, nullptr, Library("win32")), kRegSuccess);
  CMemoryRegistry win32Alone = reg;
  ASSERT_EQ(WriteTypeLibEntries(reg, nullptr, Library("win64")), kRegSuccess);
  ASSERT_EQ(RemoveTypeLibPlatform(reg, Library("win64")), kRegSuccess);
  EXPECT_EQ(reg.Dump(), win32Alone.Dump());
  // The last platform takes its locale key with it; the rest stays.
  ASSERT_EQ(RemoveTypeLibPlatform(reg, Library("win32")), kRegSuccess);
  EXPECT_FALSE(reg.HasKey(RegRoot::ClassesRoot, "TypeLib\\{LIB}\\1.0\\0"));
  EXPECT_TRUE(reg.HasKey(RegRoot::ClassesRoot, "TypeLib\\{LIB}\\1.0\\FLAGS"));
  EXPECT_TRUE(reg.HasKey(RegRoot::ClassesRoot, "Interface\\{DUAL}"));
}

TEST(TypeLibEntriesTest, RemovalTakesBothViewsAndKeepsAnotherVersion) {
  CMemoryRegistry view, other;
  ASSERT_EQ(view.CreateKey(RegRoot::ClassesRoot, "Interface\\{SOMEONE ELSE}"), kRegSuccess);
  TypeLibEntries older = Library();
  older.version = "0.9";
  older.interfaces.clear();
  ASSERT_EQ(WriteTypeLibEntries(view, nullptr, older), kRegSuccess);
  CMemoryRegistry before = view;
  ASSERT_EQ(WriteTypeLibEntries(view, &other, Library()), kRegSuccess);
  ASSERT_EQ(RemoveTypeLibEntries(view, &other, Library()), kRegSuccess);
  EXPECT_EQ(view.Dump(), before.Dump());
  EXPECT_EQ(other.Dump(), (Lines{"HKCR\\Interface"}));
  // Without another version the library key goes too; nothing left is fine.
  ASSERT_EQ(RemoveTypeLibEntries(view, &other, older), kRegSuccess);
  EXPECT_FALSE(view.HasKey(RegRoot::ClassesRoot, "TypeLib\\{LIB}"));
  EXPECT_EQ(RemoveTypeLibEntries(view, &other, Library()), kRegSuccess);
}

TEST(TypeLibEntriesTest, FirstFailureIsReturned) {
  CMemoryRegistry full;
  ASSERT_EQ(WriteTypeLibEntries(full, nullptr, Library()), kRegSuccess);
  for (int k = 0; k < full.WriteCount(); ++k) {
    CMemoryRegistry reg;
    reg.FailWritesAfter(k, kRegAccessDenied);
    EXPECT_EQ(WriteTypeLibEntries(reg, nullptr, Library()), kRegAccessDenied) << k;
  }
  full.FailWritesAfter(0, kRegAccessDenied);
  EXPECT_EQ(RemoveTypeLibEntries(full, nullptr, Library()), kRegAccessDenied);
}

}  // namespace
