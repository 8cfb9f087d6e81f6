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

bool IsInheritedMember(MEMBERID id) {
  return id >= 0x60000000 && id < 0x60020000;
}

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
  TYPEATTR* held = nullptr;
  if (FAILED(info->GetTypeAttr(&held))) return L"<unreadable type>";
  const TYPEATTR attr = *held;  // tdescAlias stays valid until released below
  vqtest::Bstr name, doc, helpFile;
  DWORD helpContext = 0;
  info->GetDocumentation(MEMBERID_NIL, name.Out(), doc.Out(), &helpContext, helpFile.Out());
  out << name.Str() << L" kind " << attr.typekind << L" flags " << attr.wTypeFlags << L" version "
      << attr.wMajorVerNum << L"." << attr.wMinorVerNum << L" guid " << GuidText(attr.guid)
      << L" doc '" << doc.Str() << L"' context " << helpContext << L" file '" << helpFile.Str()
      << L"' vars " << attr.cVars << L" align " << attr.cbAlignment << L" instance "
      << attr.cbSizeInstance << L"\n";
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
      out << L"  " << func->memid << L" " << (got ? names[0] : L"?") << L" kind " << func->funckind
          << L" invoke " << func->invkind << L" call " << func->callconv << L" vft " << func->oVft
          << L" flags " << func->wFuncFlags << L" optional " << func->cParamsOpt << L" returns "
          << TypeText(info, func->elemdescFunc.tdesc) << L" doc '" << funcDoc.Str() << L"' context "
          << funcContext << L"\n";
      for (SHORT p = 0; p < func->cParams; ++p)
        out << L"    " << (static_cast<UINT>(p) + 1 < got ? names[p + 1] : L"?") << L" "
            << TypeText(info, func->lprgelemdescParam[p].tdesc) << L" flags "
            << func->lprgelemdescParam[p].paramdesc.wParamFlags << L"\n";
      for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
    }
    info->ReleaseFuncDesc(func);
  }
  for (UINT i = 0; i < attr.cVars; ++i) {
    VARDESC* var = nullptr;
    if (FAILED(info->GetVarDesc(i, &var))) {
      out << L"  <variable " << i << L" unreadable>\n";
      continue;
    }
    vqtest::Bstr varName, varDoc;
    info->GetDocumentation(var->memid, varName.Out(), varDoc.Out(), nullptr, nullptr);
    out << L"  var " << var->memid << L" " << varName.Str() << L" kind " << var->varkind
        << L" flags " << var->wVarFlags << L" type " << TypeText(info, var->elemdescVar.tdesc)
        << L" doc '" << varDoc.Str() << L"'";
    if (var->varkind == VAR_CONST && var->lpvarValue) {
      VARIANT text;
      VariantInit(&text);
      if (SUCCEEDED(VariantChangeType(&text, var->lpvarValue, 0, VT_BSTR)))
        out << L" value " << var->lpvarValue->vt << L":" << text.bstrVal;
      VariantClear(&text);
    } else {
      out << L" offset " << var->oInst;
    }
    out << L"\n";
    info->ReleaseVarDesc(var);
  }
  if (attr.typekind == TKIND_ALIAS)
    out << L"  alias of " << TypeText(info, attr.tdescAlias) << L"\n";
  if (attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL)) {
    ComOwner<ITypeInfo> half = vqtest::RefOfImpl(info, static_cast<UINT>(-1));
    out << L" interface half: " << (half ? Describe(half.get()) : L"<none>\n");
  }
  info->ReleaseTypeAttr(held);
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

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

const std::vector<std::wstring> kPublishedOrder = {L"_IVQAbitraryResamplerEvents",
                                                   L"CVQAbitraryResampler",
                                                   L"IVQAbitraryResampler",
                                                   L"CVQInterpolate",
                                                   L"IVQInterpolate",
                                                   L"CUpSampler",
                                                   L"IUpSampler"};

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
  EXPECT_EQ((std::vector<UINT>{0, 1, 2, 3, 4, 5, 6}),
            CTypeLibCopier::PublishedOrder(published.get()));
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
  ASSERT_EQ(S_OK, CTypeLibCopier::Copy(source.c_str(), first.c_str(), error))
      << std::string(error.begin(), error.end());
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

// A library in no particular order, with the kinds widl can emit beyond ours:
// a record, an alias and an enum, a dispinterface with a method, a source
// interface that is not the default, and parameters naming those types. Its
// identifiers are made afresh each run.
class CScrambledLibrary {
 public:
  HRESULT Write(const std::wstring& path) {
    ICreateTypeLib2* lib = nullptr;
    Do(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, path.c_str(), &lib), "create");
    if (!lib) return m_status;
    m_lib.reset(lib);
    GUID guid;
    Do(CoCreateGuid(&guid), "guid");
    Do(lib->SetGuid(guid), "library guid");
    Do(lib->SetName(const_cast<LPOLESTR>(L"Scrambled")), "library name");
    Do(lib->SetVersion(2, 3), "library version");
    Do(lib->SetLcid(0), "library locale");
    Do(lib->SetDocString(const_cast<LPOLESTR>(L"Scrambled test library")), "library doc");

    ITypeLib* stdole = nullptr;
    Do(LoadTypeLib(L"stdole2.tlb", &stdole), "stdole");
    if (!stdole) return m_status;
    ComOwner<ITypeLib> stdoleOwner(stdole);
    ITypeInfo* dispatch = nullptr;
    Do(stdole->GetTypeInfoOfGuid(IID_IDispatch, &dispatch), "IDispatch");
    if (!dispatch) return m_status;
    ComOwner<ITypeInfo> dispatchOwner(dispatch);

    // Source order: Widget, Point, IWidget, Count, Gadget, IGadget, WidgetEvents, Mode.
    ICreateTypeInfo* widget = Create(L"Widget", TKIND_COCLASS);
    ICreateTypeInfo* point = Create(L"Point", TKIND_RECORD);
    ICreateTypeInfo* iwidget = Create(L"IWidget", TKIND_INTERFACE);
    ICreateTypeInfo* count = Create(L"Count", TKIND_ALIAS);
    ICreateTypeInfo* gadget = Create(L"Gadget", TKIND_COCLASS);
    ICreateTypeInfo* igadget = Create(L"IGadget", TKIND_INTERFACE);
    ICreateTypeInfo* events = Create(L"WidgetEvents", TKIND_DISPATCH);
    ICreateTypeInfo* mode = Create(L"Mode", TKIND_ENUM);
    if (FAILED(m_status)) return m_status;

    // Point { long x; long y; }
    for (UINT i = 0; i < 2; ++i) {
      VARDESC var{};
      var.memid = static_cast<MEMBERID>(0x40000000 + i);
      var.oInst = 4 * i;
      var.elemdescVar.tdesc.vt = VT_I4;
      var.varkind = VAR_PERINSTANCE;
      Do(point->AddVarDesc(i, &var), "Point field");
      Do(point->SetVarName(i, const_cast<LPOLESTR>(i ? L"y" : L"x")), "Point field name");
    }
    Do(point->SetAlignment(4), "Point alignment");
    // typedef long Count;
    TYPEDESC longType{};
    longType.vt = VT_I4;
    Do(count->SetTypeDescAlias(&longType), "Count alias");
    // enum Mode { Fast = 1, Slow = 2 }
    for (UINT i = 0; i < 2; ++i) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_I4;
      value.lVal = static_cast<LONG>(i + 1);
      VARDESC var{};
      var.memid = static_cast<MEMBERID>(0x40000000 + i);
      var.lpvarValue = &value;
      var.elemdescVar.tdesc.vt = VT_I4;
      var.varkind = VAR_CONST;
      Do(mode->AddVarDesc(i, &var), "Mode value");
      Do(mode->SetVarName(i, const_cast<LPOLESTR>(i ? L"Slow" : L"Fast")), "Mode value name");
    }

    // dual IWidget: Move([in] Point* where, [in] Count n, [out, retval] Mode* result)
    HREFTYPE dispatchRef = 0, pointRef = 0, countRef = 0, modeRef = 0;
    Do(iwidget->AddRefTypeInfo(dispatch, &dispatchRef), "IWidget base ref");
    Do(iwidget->AddImplType(0, dispatchRef), "IWidget base");
    Do(iwidget->SetTypeFlags(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION), "IWidget flags");
    pointRef = Ref(iwidget, point);
    countRef = Ref(iwidget, count);
    modeRef = Ref(iwidget, mode);
    {
      TYPEDESC pointType{}, modeType{};
      pointType.vt = VT_USERDEFINED;
      pointType.hreftype = pointRef;
      modeType.vt = VT_USERDEFINED;
      modeType.hreftype = modeRef;
      ELEMDESC params[3]{};
      params[0].tdesc.vt = VT_PTR;
      params[0].tdesc.lptdesc = &pointType;
      params[0].paramdesc.wParamFlags = PARAMFLAG_FIN;
      params[1].tdesc.vt = VT_USERDEFINED;
      params[1].tdesc.hreftype = countRef;
      params[1].paramdesc.wParamFlags = PARAMFLAG_FIN;
      params[2].tdesc.vt = VT_PTR;
      params[2].tdesc.lptdesc = &modeType;
      params[2].paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
      AddMethod(iwidget, 0, 7, params, 3, {L"Move", L"where", L"n", L"result"}, FUNC_PUREVIRTUAL);
    }
    Do(iwidget->SetDocString(const_cast<LPOLESTR>(L"IWidget Interface")), "IWidget doc");

    // dual IGadget: Run()
    Do(igadget->AddRefTypeInfo(dispatch, &dispatchRef), "IGadget base ref");
    Do(igadget->AddImplType(0, dispatchRef), "IGadget base");
    Do(igadget->SetTypeFlags(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION), "IGadget flags");
    AddMethod(igadget, 0, 1, nullptr, 0, {L"Run"}, FUNC_PUREVIRTUAL);

    // dispinterface WidgetEvents: [id(3)] void Ping([in] long level)
    Do(events->AddRefTypeInfo(dispatch, &dispatchRef), "events base ref");
    Do(events->AddImplType(0, dispatchRef), "events base");
    {
      ELEMDESC level{};
      level.tdesc.vt = VT_I4;
      level.paramdesc.wParamFlags = PARAMFLAG_FIN;
      AddMethod(events, 0, 3, &level, 1, {L"Ping", L"level"}, FUNC_DISPATCH, VT_VOID);
    }

    // Widget: [default] IWidget, [source] WidgetEvents (not the default source).
    Do(widget->AddImplType(0, Ref(widget, iwidget)), "Widget impl 0");
    Do(widget->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT), "Widget impl 0 flags");
    Do(widget->AddImplType(1, Ref(widget, events)), "Widget impl 1");
    Do(widget->SetImplTypeFlags(1, IMPLTYPEFLAG_FSOURCE), "Widget impl 1 flags");
    Do(widget->SetTypeFlags(TYPEFLAG_FCANCREATE), "Widget flags");
    // Gadget: IWidget (not default), [default] IGadget.
    Do(gadget->AddImplType(0, Ref(gadget, iwidget)), "Gadget impl 0");
    Do(gadget->AddImplType(1, Ref(gadget, igadget)), "Gadget impl 1");
    Do(gadget->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT), "Gadget impl 1 flags");
    Do(gadget->SetTypeFlags(TYPEFLAG_FCANCREATE), "Gadget flags");

    for (auto& created : m_types) Do(created->LayOut(), "layout");
    Do(lib->SaveAllChanges(), "save");
    return m_status;
  }
  const char* failedAt = "";

 private:
  void Do(HRESULT hr, const char* what) {
    if (SUCCEEDED(m_status) && FAILED(hr)) {
      m_status = hr;
      failedAt = what;
    }
  }
  ICreateTypeInfo* Create(const wchar_t* name, TYPEKIND kind) {
    ICreateTypeInfo* info = nullptr;
    Do(m_lib->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, &info), "create type");
    if (!info) return nullptr;
    m_types.emplace_back(info);
    GUID guid;
    Do(CoCreateGuid(&guid), "guid");
    Do(info->SetGuid(guid), "type guid");
    return info;
  }
  HREFTYPE Ref(ICreateTypeInfo* from, ICreateTypeInfo* to) {
    ITypeInfo* target = nullptr;
    HREFTYPE ref = 0;
    Do(to->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&target)), "type of created");
    if (!target) return 0;
    Do(from->AddRefTypeInfo(target, &ref), "reference");
    target->Release();
    return ref;
  }
  void AddMethod(ICreateTypeInfo* info, UINT index, MEMBERID id, ELEMDESC* params, SHORT count,
                 std::vector<const wchar_t*> names, FUNCKIND kind, VARTYPE result = VT_HRESULT) {
    FUNCDESC func{};
    func.memid = id;
    func.funckind = kind;
    func.invkind = INVOKE_FUNC;
    func.callconv = CC_STDCALL;
    func.cParams = count;
    func.lprgelemdescParam = params;
    func.elemdescFunc.tdesc.vt = result;
    Do(info->AddFuncDesc(index, &func), "method");
    Do(info->SetFuncAndParamNames(index, const_cast<LPOLESTR*>(names.data()),
                                  static_cast<UINT>(names.size())),
       "method names");
  }

  HRESULT m_status = S_OK;
  ComOwner<ICreateTypeLib2> m_lib;
  std::vector<ComOwner<ICreateTypeInfo>> m_types;
};

// The writer's order and its copying of references, records, aliases and
// enums, on a library that has them all.
TEST_F(Copier, ReordersAndKeepsAScrambledLibrary) {
  const std::wstring sourcePath = Scratch(L"copier-scrambled.tlb"),
                     targetPath = Scratch(L"copier-ordered.tlb");
  CScrambledLibrary scrambled;
  ASSERT_EQ(S_OK, scrambled.Write(sourcePath)) << scrambled.failedAt;
  std::wstring error;
  ASSERT_EQ(S_OK, CTypeLibCopier::Copy(sourcePath.c_str(), targetPath.c_str(), error))
      << std::string(error.begin(), error.end());

  ITypeLib* source = nullptr;
  ITypeLib* target = nullptr;
  ASSERT_EQ(S_OK, LoadTypeLibEx(sourcePath.c_str(), REGKIND_NONE, &source));
  ComOwner<ITypeLib> sourceOwner(source);
  ASSERT_EQ(S_OK, LoadTypeLibEx(targetPath.c_str(), REGKIND_NONE, &target));
  ComOwner<ITypeLib> targetOwner(target);

  // Events first; each coclass before its default interface (not before an
  // interface it merely implements); the rest in the source's order.
  const std::vector<std::wstring> expected = {L"WidgetEvents", L"Widget", L"IWidget", L"Gadget",
                                              L"IGadget",      L"Point",  L"Count",   L"Mode"};
  ASSERT_EQ(expected.size(), target->GetTypeInfoCount());
  std::vector<UINT> identity(expected.size());
  for (UINT i = 0; i < identity.size(); ++i) identity[i] = i;
  EXPECT_EQ(expected, NamesInOrder(target, identity));
  EXPECT_EQ(expected, NamesInOrder(source, CTypeLibCopier::PublishedOrder(source)));

  for (UINT i = 0; i < source->GetTypeInfoCount(); ++i) {
    ITypeInfo* a = nullptr;
    ASSERT_EQ(S_OK, source->GetTypeInfo(i, &a));
    ComOwner<ITypeInfo> aOwner(a);
    SCOPED_TRACE(NameOf(a));
    ITypeInfo* b = nullptr;
    ASSERT_EQ(S_OK, target->GetTypeInfoOfGuid(AttrOf(a).guid, &b));
    ComOwner<ITypeInfo> bOwner(b);
    EXPECT_EQ(Describe(a), Describe(b));
  }
  // References name the copies, not the source's types.
  ITypeInfo* iwidget = nullptr;
  ASSERT_EQ(S_OK, target->GetTypeInfo(2, &iwidget));
  ComOwner<ITypeInfo> iwidgetOwner(iwidget);
  ComOwner<ITypeInfo> half = vqtest::RefOfImpl(iwidget, static_cast<UINT>(-1));
  ASSERT_TRUE(half);
  FUNCDESC* move = nullptr;
  ASSERT_EQ(S_OK, half->GetFuncDesc(0, &move));
  ASSERT_EQ(3, move->cParams);
  ITypeInfo* pointInfo = nullptr;
  ASSERT_EQ(VT_PTR, move->lprgelemdescParam[0].tdesc.vt);
  EXPECT_EQ(S_OK,
            half->GetRefTypeInfo(move->lprgelemdescParam[0].tdesc.lptdesc->hreftype, &pointInfo));
  half->ReleaseFuncDesc(move);
  ASSERT_TRUE(pointInfo);
  ComOwner<ITypeInfo> pointOwner(pointInfo);
  UINT index = 99;
  EXPECT_EQ(GuidText(AttrOf(target).guid), GuidText(vqtest::LibraryOf(pointInfo, &index)));
  EXPECT_EQ(5u, index);
  EXPECT_EQ(L"Point", NameOf(pointInfo));

  const TLIBATTR a = AttrOf(source), b = AttrOf(target);
  EXPECT_EQ(GuidText(a.guid), GuidText(b.guid));
  EXPECT_EQ(2, b.wMajorVerNum);
  EXPECT_EQ(3, b.wMinorVerNum);
}

}  // namespace
