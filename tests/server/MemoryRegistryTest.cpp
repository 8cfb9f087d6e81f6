/*
 * Tests the in-memory registry on its own, without the platform's registry. The contract check
 * shared with other writers runs first; the remaining tests cover name case, path checking and
 * injected write failures. Each test builds its own registry, so none depends on another.
 */
#include "MemoryRegistry.h"

#include <gtest/gtest.h>

#include "RegistryWriterContract.h"

namespace {

TEST(MemoryRegistryTest, KeepsTheWriterContract) {
  CMemoryRegistry reg;
  CheckRegistryWriterContract(reg, "Software\\vq-contract");
  EXPECT_TRUE(reg.HasKey(RegRoot::CurrentUser, "Software"));
  EXPECT_FALSE(reg.HasKey(RegRoot::CurrentUser, "Software\\vq-contract"));
}

TEST(MemoryRegistryTest, NamesKeepTheirFirstCase) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "Mixed\\Case"), kRegSuccess);
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "MIXED\\case"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, "mixed", "Value", "1"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, "mixed", "VALUE", "2"), kRegSuccess);
  // "Mixed" came into being as the parent of "Mixed\Case". Both it and "Value" keep their first
  // spelling, while the data is that of the last write.
  EXPECT_EQ(reg.Dump(), (std::vector<std::string>{"HKCR\\Mixed", "HKCR\\Mixed [Value] = 2",
                                                  "HKCR\\Mixed\\Case"}));
}

TEST(MemoryRegistryTest, MalformedPathsAreRefused) {
  CMemoryRegistry reg;
  for (const char* path : {"", "\\a", "a\\", "a\\\\b"}) {
    EXPECT_EQ(reg.CreateKey(RegRoot::ClassesRoot, path), kRegInvalidParameter) << path;
    EXPECT_EQ(reg.DeleteKey(RegRoot::ClassesRoot, path), kRegInvalidParameter) << path;
  }
  // A refused path does not count as a write.
  EXPECT_EQ(reg.WriteCount(), 0);
}

TEST(MemoryRegistryTest, InjectedFailures) {
  CMemoryRegistry reg;
  // One write may still succeed: creating "a" uses it up, and each later write fails with the
  // given code and changes nothing.
  reg.FailWritesAfter(1, kRegAccessDenied);
  EXPECT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "a"), kRegSuccess);
  EXPECT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "b"), kRegAccessDenied);
  EXPECT_EQ(reg.SetString(RegRoot::ClassesRoot, "a", "", "x"), kRegAccessDenied);
  EXPECT_EQ(reg.DeleteKey(RegRoot::ClassesRoot, "a"), kRegAccessDenied);
  EXPECT_FALSE(reg.HasKey(RegRoot::ClassesRoot, "b"));
  EXPECT_TRUE(reg.HasKey(RegRoot::ClassesRoot, "a"));
  // A negative count turns the injection off.
  reg.FailWritesAfter(-1, kRegSuccess);
  EXPECT_EQ(reg.DeleteKey(RegRoot::ClassesRoot, "a"), kRegSuccess);
}

}  // namespace
