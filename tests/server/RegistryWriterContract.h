// What every IRegistryWriter must do, as one set of checks: run against the
// in-memory registry natively and against the Win32 registry under Wine, so
// that what the registrar's native tests show holds for the real registry.
// `base` is a scratch key below HKCU that the caller owns.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RegistryWriter.h"

inline void CheckRegistryWriterContract(IRegistryWriter& reg, const std::string& base) {
  const RegRoot hkcu = RegRoot::CurrentUser;
  bool flag = true;

  // Missing keys and values.
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\Missing", &flag), kRegSuccess);
  EXPECT_FALSE(flag);
  EXPECT_EQ(reg.SetString(hkcu, base + "\\Missing", "", "x"), kRegFileNotFound);
  EXPECT_EQ(reg.DeleteValue(hkcu, base + "\\Missing", "v"), kRegFileNotFound);
  EXPECT_EQ(reg.HasSubkeys(hkcu, base + "\\Missing", &flag), kRegFileNotFound);
  EXPECT_EQ(reg.HasValues(hkcu, base + "\\Missing", &flag), kRegFileNotFound);
  std::string text = "untouched";
  EXPECT_EQ(reg.ReadString(hkcu, base + "\\Missing", "", &text), kRegFileNotFound);
  EXPECT_EQ(DeleteKeyIfEmpty(reg, hkcu, base + "\\Missing"), kRegSuccess);
  EXPECT_EQ(reg.DeleteKey(hkcu, base + "\\Missing"), kRegFileNotFound);

  // Creation with missing parents; opening an existing key keeps its content.
  ASSERT_EQ(reg.CreateKey(hkcu, base + "\\A\\B\\C"), kRegSuccess);
  ASSERT_EQ(reg.SetString(hkcu, base + "\\A", "Name", "one"), kRegSuccess);
  ASSERT_EQ(reg.CreateKey(hkcu, base + "\\A"), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\a\\b", &flag), kRegSuccess);
  EXPECT_TRUE(flag) << "names compare without regard to case";
  ASSERT_EQ(reg.HasSubkeys(hkcu, base + "\\A", &flag), kRegSuccess);
  EXPECT_TRUE(flag);
  ASSERT_EQ(reg.HasSubkeys(hkcu, base + "\\A\\B\\C", &flag), kRegSuccess);
  EXPECT_FALSE(flag);
  ASSERT_EQ(reg.HasValues(hkcu, base + "\\A", &flag), kRegSuccess);
  EXPECT_TRUE(flag);
  ASSERT_EQ(reg.HasValues(hkcu, base + "\\A\\B", &flag), kRegSuccess);
  EXPECT_FALSE(flag);
  ASSERT_EQ(reg.ReadString(hkcu, base + "\\a", "NAME", &text), kRegSuccess);
  EXPECT_EQ(text, "one");
  EXPECT_EQ(reg.ReadString(hkcu, base + "\\A", "", &text), kRegFileNotFound);
  EXPECT_EQ(reg.ReadString(hkcu, base + "\\A", "Other", &text), kRegFileNotFound);

  // Only a key with neither subkeys nor values goes as empty.
  EXPECT_EQ(DeleteKeyIfEmpty(reg, hkcu, base + "\\A\\B"), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\A\\B", &flag), kRegSuccess);
  EXPECT_TRUE(flag) << "a key with a subkey is not empty";
  ASSERT_EQ(reg.CreateKey(hkcu, base + "\\Valued"), kRegSuccess);
  ASSERT_EQ(reg.SetString(hkcu, base + "\\Valued", "", ""), kRegSuccess);
  EXPECT_EQ(DeleteKeyIfEmpty(reg, hkcu, base + "\\Valued"), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\Valued", &flag), kRegSuccess);
  EXPECT_TRUE(flag) << "a key with a value, even an empty default value, is not empty";
  ASSERT_EQ(reg.DeleteKey(hkcu, base + "\\Valued"), kRegSuccess);
  EXPECT_EQ(DeleteKeyIfEmpty(reg, hkcu, base + "\\A\\B\\C"), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\A\\B\\C", &flag), kRegSuccess);
  EXPECT_FALSE(flag);
  ASSERT_EQ(reg.CreateKey(hkcu, base + "\\A\\B\\C"), kRegSuccess);

  // Values: default and named, written over, deleted.
  EXPECT_EQ(reg.SetString(hkcu, base + "\\A", "", "default"), kRegSuccess);
  EXPECT_EQ(reg.SetString(hkcu, base + "\\A", "NAME", "two"), kRegSuccess);
  EXPECT_EQ(reg.DeleteValue(hkcu, base + "\\A", "name"), kRegSuccess);
  EXPECT_EQ(reg.DeleteValue(hkcu, base + "\\A", "Name"), kRegFileNotFound);

  // A key goes with all its subkeys; its parent stays.
  EXPECT_EQ(reg.DeleteKey(hkcu, base + "\\A\\B"), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\A\\B\\C", &flag), kRegSuccess);
  EXPECT_FALSE(flag);
  ASSERT_EQ(reg.KeyExists(hkcu, base + "\\A", &flag), kRegSuccess);
  EXPECT_TRUE(flag);
  EXPECT_EQ(reg.DeleteKey(hkcu, base), kRegSuccess);
  ASSERT_EQ(reg.KeyExists(hkcu, base, &flag), kRegSuccess);
  EXPECT_FALSE(flag);
}
