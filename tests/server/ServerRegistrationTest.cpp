#include "ServerRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryRegistry.h"

namespace {

using Lines = std::vector<std::string>;

const ClassRegistrationData kRow = {"DOZororaviv.UpSampler.1", "DOZororaviv.UpSampler",
                                    "CUpSampler Object"};
const std::string kClsid = "{CLSID-OF-THE-TEST}";

ClassRegistrationContext Context() {
  ClassRegistrationContext ctx;
  ctx.modulePath = "C:\\Program Files\\doZororaviv\\doZororaviv.dll";
  ctx.appId = "{APPID-OF-THE-TEST}";
  ctx.libId = "{LIBID-OF-THE-TEST}";
  return ctx;
}

Lines OneRegistration() {
  const std::string c = "HKCR\\CLSID\\" + kClsid;
  return {
      "HKCR\\CLSID",
      c,
      c + " [] = CUpSampler Object",
      c + " [AppID] = {APPID-OF-THE-TEST}",
      c + "\\InprocServer32",
      c + "\\InprocServer32 [] = C:\\Program Files\\doZororaviv\\doZororaviv.dll",
      c + "\\InprocServer32 [ThreadingModel] = apartment",
      c + "\\ProgID",
      c + "\\ProgID [] = DOZororaviv.UpSampler.1",
      c + "\\Programmable",
      c + "\\TypeLib",
      c + "\\TypeLib [] = {LIBID-OF-THE-TEST}",
      c + "\\VersionIndependentProgID",
      c + "\\VersionIndependentProgID [] = DOZororaviv.UpSampler",
      "HKCR\\DOZororaviv.UpSampler",
      "HKCR\\DOZororaviv.UpSampler [] = CUpSampler Object",
      "HKCR\\DOZororaviv.UpSampler\\CLSID",
      "HKCR\\DOZororaviv.UpSampler\\CLSID [] = " + kClsid,
      "HKCR\\DOZororaviv.UpSampler\\CurVer",
      "HKCR\\DOZororaviv.UpSampler\\CurVer [] = DOZororaviv.UpSampler.1",
      "HKCR\\DOZororaviv.UpSampler.1",
      "HKCR\\DOZororaviv.UpSampler.1 [] = CUpSampler Object",
      "HKCR\\DOZororaviv.UpSampler.1\\CLSID",
      "HKCR\\DOZororaviv.UpSampler.1\\CLSID [] = " + kClsid,
  };
}

TEST(ServerRegistrationTest, WritesTheClassTable) {
  CMemoryRegistry reg;
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(reg.Dump(), OneRegistration());
}

TEST(ServerRegistrationTest, SecondRegistrationDropsStaleSubkeys) {
  CMemoryRegistry reg;
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  const std::string c = "CLSID\\" + kClsid;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, c + "\\ByHand\\Deeper"), kRegSuccess);
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, c + "\\Programmable\\ByHand"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, c, "Stale", "1"), kRegSuccess);
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(reg.Dump(), OneRegistration());
}

TEST(ServerRegistrationTest, ExistingProgIdKeysAreWrittenOver) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "DOZororaviv.UpSampler.1\\CLSID"), kRegSuccess);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, "DOZororaviv.UpSampler.1\\CLSID", "", "{OLD}"),
            kRegSuccess);
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(reg.GetString(RegRoot::ClassesRoot, "DOZororaviv.UpSampler.1\\CLSID", ""), kClsid);
}

TEST(ServerRegistrationTest, RemovalDeletesTheThreeKeysAndKeepsClsid) {
  CMemoryRegistry reg;
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "CLSID\\{OTHER}"), kRegSuccess);
  CMemoryRegistry before = reg;
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, "DOZororaviv.UpSampler\\ByHand"), kRegSuccess);
  ASSERT_EQ(RemoveClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(reg.Dump(), before.Dump());

  // Nothing registered: every key is passed over.
  CMemoryRegistry empty;
  EXPECT_EQ(RemoveClassEntries(empty, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(empty.WriteCount(), 0);
  ASSERT_EQ(empty.CreateKey(RegRoot::ClassesRoot, "CLSID"), kRegSuccess);
  EXPECT_EQ(RemoveClassEntries(empty, Context(), kRow, kClsid), kRegSuccess);
  EXPECT_EQ(empty.Dump(), (Lines{"HKCR\\CLSID"}));
}

TEST(ServerRegistrationTest, FirstFailureEndsRegistrationAndIsReturned) {
  CMemoryRegistry full;
  ASSERT_EQ(RegisterClassEntries(full, Context(), kRow, kClsid), kRegSuccess);
  const int writes = full.WriteCount();
  for (int k = 0; k < writes; ++k) {
    CMemoryRegistry reg;
    reg.FailWritesAfter(k, kRegAccessDenied);
    EXPECT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegAccessDenied) << k;
    EXPECT_EQ(reg.WriteCount(), k);
  }
}

TEST(ServerRegistrationTest, RemovalFailureIsReturned) {
  CMemoryRegistry reg;
  ASSERT_EQ(RegisterClassEntries(reg, Context(), kRow, kClsid), kRegSuccess);
  reg.FailWritesAfter(1, kRegAccessDenied);
  EXPECT_EQ(RemoveClassEntries(reg, Context(), kRow, kClsid), kRegAccessDenied);
  EXPECT_FALSE(reg.HasKey(RegRoot::ClassesRoot, "DOZororaviv.UpSampler.1"));
  EXPECT_TRUE(reg.HasKey(RegRoot::ClassesRoot, "DOZororaviv.UpSampler"));
}

}  // namespace
