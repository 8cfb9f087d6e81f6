// The writer that puts widl's library into its published order: the order it
// chooses, that it keeps all of widl's content, and how it fails.
#include "TypeLibCopier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TypeLibFiles.h"

namespace {

using vqtest::AttrOf;
using vqtest::ComOwner;
using vqtest::GuidText;
using vqtest::NameOf;

bool IsInheritedMember(MEMBERID id) { return id >= 0x60000000 && id < 0x60020000; }

std::wstring RefText(ITypeInfo* owner, HREFTYPE ref) {
  ITypeInfo* target = nullptr;
  if (FAILED(owner->GetRefTypeInfo(ref, &target))) return L"<unresolved>";
  ComOwner<ITypeInfo> hold(target);
  return NameOf(target) + L"@" + GuidText(vqtest::LibraryOf(target));
}

std::wstring TypeText(ITypeInfo* owner, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_PTR: return TypeText(owner, *t.lptdesc) + L"*";
    case VT_SAFEARRAY: return L"SAFEARRAY(" + TypeText(owner, *t.lptdesc) + L")";
    case VT_USERDEFINED: return RefText(owner, t.hreftype);
    default: return L"vt" + std::to_wstring(t.vt);
  }
}

// Everything a client can read about one type, without its index and
// without what a dispatch view inherits.
std::wstring Describe(ITypeInfo* info) {
  std::wostringstream out;
  const TYPEATTR attr = AttrOf(info);
  vqtest::Bstr name, doc, helpFile;
  DWORD helpContext = 0;
  info->GetDocumentation(MEMBERID_NIL, name.Out(), doc.Out(), &helpContext, helpFile.Out());
  out << name.Str() << L" kind " << attr.typekind << L" flags " << attr.wTypeFlags << L" version "
      << attr.wMajorVerNum << L"." << attr.wMinorVerNum << L" guid " << GuidText(attr.guid) << L" doc '"
      << doc.Str() << L"' context " << helpContext << L" file '" << helpFile.Str() << L"' vars " << attr.cVars
      << L" align " << attr.cbAlignment << L" instance " << attr.cbSizeInstance << L"\n";
  for (UINT k = 0; k < attr.cImplTypes; ++k) {
    HREFTYPE ref = 0;
    INT flags = 0;
    info->GetRefTypeOfImplType(k, &ref);
    info->GetImplTypeFlags(k, &flags);
    out << L"  implements " << RefText(info, ref) << L" flags " << flags << L"\n";
  }
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(i, &func))) {
      out << L"  <function " << i << L" unreadable>\n";
      continue;
    }
    if (!IsInheritedMember(func->memid)) {
      BSTR names[16] = {};
      UINT got = 0;
      info->GetNames(func->memid, names, 16, &got);
      vqtest::Bstr funcDoc;
      DWORD funcContext = 0;
      info->GetDocumentation(func->memid, nullptr, funcDoc.Out(), &funcContext, nullptr);
      out << L"  " << func->memid << L" " << (got ? names[0] : L"?") << L" kind " << func->funckind << L" invoke "
          << func->invkind << L" call " << func->callconv << L" vft " << func->oVft << L" flags " << func->wFuncFlags
          << L" optional " << func->cParamsOpt << L" returns " << TypeText(info, func->elemdescFunc.tdesc)
          << L" doc '" << funcDoc.Str() << L"' context " << funcContext << L"\n";
      for (SHORT p = 0; p < func->cParams; ++p)
        out << L"    " << (static_cast<UINT>(p) + 1 < got ? names[p + 1] : L"?") << L" "
            << TypeText(info, func->lprgelemdescParam[p].tdesc) << L" flags "
            << func->lprgelemdescParam[p].paramdesc.wParamFlags << L"\n";
      for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
    }
    info->ReleaseFuncDesc(func);
  }
  if (attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL)) {
    ComOwner<ITypeInfo> half = vqtest::RefOfImpl(info, static_cast<UINT>(-1));
    out << L" interface half: " << (half ? Describe(half.get()) : L"<none>\n");
  }
  return out.str();
}

std::vector<std::wstring> NamesInOrder(ITypeLib* lib, const std::vector<UINT>& order) {
  std::vector<std::wstring> names;
  for (UINT index : order) {
    vqtest::Bstr name;
    lib->GetDocumentation(index, name.Out(), nullptr, nullptr, nullptr);
    names.push_back(name.Str());
  }
  return names;
}

std::string Bytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const std::vector<std::wstring> kPublishedOrder = {
    L"_IVQAbitraryResamplerEvents", L"CVQAbitraryResampler", L"IVQAbitraryResampler", L"CVQInterpolate",
    L"IVQInterpolate",              L"CUpSampler",           L"IUpSampler"};

class Copier : public ::testing::Test {
 protected:
  void SetUp() override {
    widl = vqtest::LoadBeside(vqtest::kWidlLibrary);
    published = vqtest::LoadBeside(vqtest::kPublishedLibrary);
    ASSERT_TRUE(widl);
    ASSERT_TRUE(published);
  }
  void TearDown() override {
    for (const std::wstring& file : scratch) DeleteFileW(file.c_str());
  }
  std::wstring Scratch(const wchar_t* name) {
    scratch.push_back(vqtest::BesideExecutable(name));
    DeleteFileW(scratch.back().c_str());
    return scratch.back();
  }
  ComOwner<ITypeLib> widl, published;
  std::vector<std::wstring> scratch;
};

// widl places the events dispinterface after the coclass that sources it; the
// writer moves it first and keeps each coclass before its default interface.
TEST_F(Copier, OrderPutsEventsFirstThenEachCoclassBeforeItsInterface) {
  EXPECT_NE(kPublishedOrder, NamesInOrder(widl.get(), {0, 1, 2, 3, 4, 5, 6})) << "widl's own order";
  EXPECT_EQ(kPublishedOrder, NamesInOrder(widl.get(), CTypeLibCopier::PublishedOrder(widl.get())));
  // A library already in that order keeps it.
  EXPECT_EQ((std::vector<UINT>{0, 1, 2, 3, 4, 5, 6}), CTypeLibCopier::PublishedOrder(published.get()));
}

TEST_F(Copier, KeepsEveryTypeOfWidlsLibrary) {
  ASSERT_EQ(widl->GetTypeInfoCount(), published->GetTypeInfoCount());
  for (UINT i = 0; i < widl->GetTypeInfoCount(); ++i) {
    ITypeInfo* source = nullptr;
    ASSERT_EQ(S_OK, widl->GetTypeInfo(i, &source));
    ComOwner<ITypeInfo> sourceOwner(source);
    SCOPED_TRACE(NameOf(source));
    ITypeInfo* copy = nullptr;
    ASSERT_EQ(S_OK, published->GetTypeInfoOfGuid(AttrOf(source).guid, &copy));
    ComOwner<ITypeInfo> copyOwner(copy);
    EXPECT_EQ(Describe(source), Describe(copy));
  }
  const TLIBATTR a = AttrOf(widl.get()), b = AttrOf(published.get());
  EXPECT_EQ(GuidText(a.guid), GuidText(b.guid));
  EXPECT_EQ(a.syskind, b.syskind);
  EXPECT_EQ(a.lcid, b.lcid);
  EXPECT_EQ(a.wMajorVerNum, b.wMajorVerNum);
  EXPECT_EQ(a.wMinorVerNum, b.wMinorVerNum);
  EXPECT_EQ(a.wLibFlags, b.wLibFlags);
}

// The build's library is what the writer makes, byte for byte, every time.
TEST_F(Copier, WritesTheSameBytesEveryTime) {
  const std::wstring first = Scratch(L"copier-first.tlb"), second = Scratch(L"copier-second.tlb");
  std::wstring error;
  const std::wstring source = vqtest::BesideExecutable(vqtest::kWidlLibrary);
  ASSERT_EQ(S_OK, CTypeLibCopier::Copy(source.c_str(), first.c_str(), error)) << std::string(error.begin(), error.end());
  ASSERT_EQ(S_OK, CTypeLibCopier::Copy(source.c_str(), second.c_str(), error));
  EXPECT_TRUE(error.empty());
  const std::string bytes = Bytes(first);
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, Bytes(second));
  EXPECT_EQ(bytes, Bytes(vqtest::BesideExecutable(vqtest::kPublishedLibrary)));
}

TEST_F(Copier, FailuresNameTheStepAndWriteNothing) {
  const std::wstring target = Scratch(L"copier-failed.tlb");
  const std::wstring missing = vqtest::BesideExecutable(L"no-such-library.tlb");
  const std::wstring notALibrary = vqtest::BesideExecutable(L"vq_typelib_tests.exe");
  const std::wstring widlPath = vqtest::BesideExecutable(vqtest::kWidlLibrary);
  const std::wstring noFolder = vqtest::BesideExecutable(L"no-such-folder\\out.tlb");
  const struct {
    const wchar_t* what;
    const std::wstring& source;
    const std::wstring& target;
  } cases[] = {
      {L"missing source", missing, target},
      {L"source is not a library", notALibrary, target},
      {L"target folder missing", widlPath, noFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring error;
    EXPECT_TRUE(FAILED(CTypeLibCopier::Copy(c.source.c_str(), c.target.c_str(), error)));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Exists(c.target));
  }
}

}  // namespace
