// Removal of a registration from one registry view of the two-view model
// (SplitRegistry.h) while the other architecture's registration of the same
// server may remain: what each removal order leaves, what the classes of the
// other view keep, and that removing what is not registered changes nothing.
#include "ServerRemoval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppIdScript.h"
#include "SplitRegistry.h"

namespace {

using Lines = std::vector<std::string>;

const ServerClassEntry kClasses[] = {
    {"{CLASS-A}", {"Test.A.1", "Test.A", "A Object"}},
    {"{CLASS-B}", {"Test.B.1", "Test.B", "B Object"}},
};
const char* const kModules[2] = {"C:\\x64\\test.dll", "C:\\x86\\test.dll"};
const char* const kPlatforms[2] = {"win64", "win32"};

TypeLibEntries Library(int view) {
  TypeLibEntries t;
  t.libId = "{LIB}";
  t.version = "1.0";
  t.name = "Test";
  t.lcid = "0";
  t.platform = kPlatforms[view];
  t.path = kModules[view];
  t.flags = "8";
  t.interfaces = {{"{IFACE}", "ITest", false}};
  return t;
}

ClassRegistrationContext Context(int view) {
  ClassRegistrationContext c;
  c.modulePath = kModules[view];
  c.appId = "{APPID}";
  c.libId = "{LIB}";
  return c;
}

// What DllRegisterServer of the view's DLL writes, in the model.
void Register(IRegistryWriter& view, IRegistryWriter& other, int v, bool typeLibInBothViews) {
  ASSERT_TRUE(RunRegistrarScript(kAppIdScript, {{"APPID", "{APPID}"}}, view).ok());
  for (const ServerClassEntry& c : kClasses)
    ASSERT_EQ(RegisterClassEntries(view, Context(v), c.registration, c.clsid), kRegSuccess);
  ASSERT_EQ(WriteTypeLibEntries(view, typeLibInBothViews ? &other : nullptr, Library(v)),
            kRegSuccess);
}

struct Plan {
  explicit Plan(int v, bool perUser = false) : library(Library(v)) {
    plan.context = Context(v);
    plan.classes.assign(std::begin(kClasses), std::end(kClasses));
    plan.typeLib = &library;
    plan.appIdScript = std::string(kAppIdScript);
    plan.replacements = {{"APPID", "{APPID}"}};
    plan.removeEmptyContainers = perUser;
  }
  TypeLibEntries library;
  ServerRemovalPlan plan;
};

Lines Dump(const CSplitRegistry& r) {
  Lines all = r.shared.Dump();
  for (int v = 0; v < 2; ++v) {
    for (const std::string& line : r.own[v].Dump())
      all.push_back("view " + std::to_string(v) + " " + line);
  }
  return all;
}

// A registry with the containers a Windows system has.
CSplitRegistry System() {
  CSplitRegistry r;
  for (const char* key : {"AppID", "TypeLib"})
    EXPECT_EQ(r.shared.CreateKey(RegRoot::ClassesRoot, key), kRegSuccess);
  for (CMemoryRegistry& own : r.own) {
    EXPECT_EQ(own.CreateKey(RegRoot::ClassesRoot, "CLSID"), kRegSuccess);
    EXPECT_EQ(own.CreateKey(RegRoot::ClassesRoot, "Interface"), kRegSuccess);
  }
  return r;
}

TEST(ServerRemovalTest, RemovalWithNothingRegisteredChangesNothing) {
  CSplitRegistry r = System();
  const Lines before = Dump(r);
  CSplitRegistryView view(r, 0), other(r, 1);
  EXPECT_TRUE(RemoveRegistration(view, &other, Plan(0).plan).ok());
  EXPECT_TRUE(RemoveRegistration(view, nullptr, Plan(0).plan).ok());
  EXPECT_EQ(Dump(r), before);
}

TEST(ServerRemovalTest, EachOrderLeavesTheOtherArchitecturesRegistration) {
  for (int first = 0; first < 2; ++first) {
    SCOPED_TRACE(first == 0 ? "x64 removed first" : "x86 removed first");
    const int second = 1 - first;
    CSplitRegistry r = System();
    const Lines clean = Dump(r);
    CSplitRegistryView views[2] = {{r, 0}, {r, 1}};
    Register(views[second], views[first], second, true);
    const Lines secondAlone = Dump(r);
    Register(views[first], views[second], first, true);
    ASSERT_NE(Dump(r), secondAlone);

    ASSERT_TRUE(RemoveRegistration(views[first], &views[second], Plan(first).plan).ok());
    EXPECT_EQ(Dump(r), secondAlone);
    ASSERT_TRUE(RemoveRegistration(views[second], &views[first], Plan(second).plan).ok());
    EXPECT_EQ(Dump(r), clean);
  }
}

TEST(ServerRemovalTest, OnlyTheOtherViewsClassesKeepTheirProgIds) {
  CSplitRegistry r = System();
  CSplitRegistryView view(r, 0), other(r, 1);
  Register(view, other, 0, true);
  // The other view holds class B only, by the other architecture's module.
  ASSERT_EQ(other.CreateKey(RegRoot::ClassesRoot, "CLSID\\{CLASS-B}\\InprocServer32"), kRegSuccess);
  ASSERT_EQ(
      other.SetString(RegRoot::ClassesRoot, "CLSID\\{CLASS-B}\\InprocServer32", "", kModules[1]),
      kRegSuccess);
  ASSERT_TRUE(RemoveRegistration(view, &other, Plan(0).plan).ok());
  const CMemoryRegistry& shared = r.shared;
  EXPECT_FALSE(shared.HasKey(RegRoot::ClassesRoot, "Test.A"));
  EXPECT_FALSE(shared.HasKey(RegRoot::ClassesRoot, "Test.A.1"));
  EXPECT_TRUE(shared.HasKey(RegRoot::ClassesRoot, "Test.B\\CurVer"));
  EXPECT_TRUE(shared.HasKey(RegRoot::ClassesRoot, "Test.B.1\\CLSID"));
  EXPECT_TRUE(shared.HasKey(RegRoot::ClassesRoot, "AppID\\{APPID}"));
  EXPECT_TRUE(shared.HasKey(RegRoot::ClassesRoot, "TypeLib\\{LIB}\\1.0\\FLAGS"));
  EXPECT_FALSE(shared.HasKey(RegRoot::ClassesRoot, "TypeLib\\{LIB}\\1.0\\0\\win64"));
  EXPECT_TRUE(r.own[0].HasKey(RegRoot::ClassesRoot, "Interface\\{IFACE}"));
  EXPECT_TRUE(r.own[1].HasKey(RegRoot::ClassesRoot, "Interface\\{IFACE}"));
  EXPECT_FALSE(r.own[0].HasKey(RegRoot::ClassesRoot, "CLSID\\{CLASS-A}"));
  EXPECT_FALSE(r.own[0].HasKey(RegRoot::ClassesRoot, "CLSID\\{CLASS-B}"));
  EXPECT_TRUE(r.own[1].HasKey(RegRoot::ClassesRoot, "CLSID\\{CLASS-B}\\InprocServer32"));
}

// Where a root is not split (one view seen twice), the "other view" shows
// this module's own entries: they count as no other registration.
TEST(ServerRemovalTest, OwnEntriesSeenAsTheOtherViewDoNotCount) {
  CMemoryRegistry single;
  const Lines before = single.Dump();
  CMemoryRegistry& same = single;
  ASSERT_TRUE(RunRegistrarScript(kAppIdScript, {{"APPID", "{APPID}"}}, single).ok());
  for (const ServerClassEntry& c : kClasses)
    ASSERT_EQ(RegisterClassEntries(single, Context(0), c.registration, c.clsid), kRegSuccess);
  ASSERT_EQ(WriteTypeLibEntries(single, &same, Library(0)), kRegSuccess);
  ASSERT_TRUE(RemoveRegistration(single, &same, Plan(0, true).plan).ok());
  EXPECT_EQ(single.Dump(), before);
}

// Per user: the containers go once they are empty, and only then.
TEST(ServerRemovalTest, PerUserRemovalTakesTheContainersItLeavesEmpty) {
  CSplitRegistry r;  // a user's classes: no containers to begin with
  CSplitRegistryView view(r, 0), other(r, 1);
  Register(view, other, 0, true);
  ASSERT_TRUE(RemoveRegistration(view, &other, Plan(0, true).plan).ok());
  EXPECT_EQ(Dump(r), Lines{});

  ASSERT_EQ(view.CreateKey(RegRoot::ClassesRoot, "CLSID\\{SOMEONE ELSE}"), kRegSuccess);
  Register(view, other, 0, true);
  ASSERT_TRUE(RemoveRegistration(view, &other, Plan(0, true).plan).ok());
  EXPECT_EQ(Dump(r), (Lines{"view 0 HKCR\\CLSID", "view 0 HKCR\\CLSID\\{SOMEONE ELSE}"}));
}

TEST(ServerRemovalTest, RegistryFailureIsReturned) {
  CSplitRegistry r = System();
  CSplitRegistryView view(r, 0), other(r, 1);
  Register(view, other, 0, true);
  r.own[0].FailWritesAfter(0, kRegAccessDenied);
  const RegistrarStatus status = RemoveRegistration(view, &other, Plan(0).plan);
  EXPECT_EQ(status.code, RegistrarStatus::Code::RegistryError);
  EXPECT_EQ(status.win32Error, kRegAccessDenied);
  EXPECT_TRUE(r.shared.HasKey(RegRoot::ClassesRoot, "Test.A")) << "nothing after the failure";
}

}  // namespace
