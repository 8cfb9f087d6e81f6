// The published type library against a table written from its description:
// library attributes, the seven types in their order, their bases and
// implemented types, and every method with its parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypeLibFiles.h"
#include "doZororaviv.h"

namespace {

using vqtest::AttrOf;
using vqtest::ComOwner;
using vqtest::GuidText;
using vqtest::HelpOf;
using vqtest::NameOf;
using vqtest::RefOfImpl;

constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
constexpr SHORT kPtr = sizeof(void*);
constexpr SHORT kIDispatchSlots = 7;

enum class Kind { Dispinterface, Coclass, DualInterface };

struct TypeRow {
  UINT index;
  const wchar_t* name;
  Kind kind;
  WORD flags;
  WORD major, minor;
  const wchar_t* help;
  const GUID* guid;
};

const TypeRow kTypes[] = {
    {0, L"_IVQAbitraryResamplerEvents", Kind::Dispinterface, TYPEFLAG_FDISPATCHABLE, 0, 0,
     L"_IVQAbitraryResamplerEvents Interface", &DIID__IVQAbitraryResamplerEvents},
    {1, L"CVQAbitraryResampler", Kind::Coclass, TYPEFLAG_FCANCREATE, 1, 0,
     L"VQAbitraryResampler Class", &CLSID_CVQAbitraryResampler},
    {2, L"IVQAbitraryResampler", Kind::DualInterface, kDualFlags, 0, 0,
     L"IVQAbitraryResampler Interface", &IID_IVQAbitraryResampler},
    {3, L"CVQInterpolate", Kind::Coclass, TYPEFLAG_FCANCREATE, 1, 0, L"VQInterpolate Class",
     &CLSID_CVQInterpolate},
    {4, L"IVQInterpolate", Kind::DualInterface, kDualFlags, 0, 0, L"IVQInterpolate Interface",
     &IID_IVQInterpolate},
    {5, L"CUpSampler", Kind::Coclass, TYPEFLAG_FCANCREATE, 1, 0, L"UpSampler Class",
     &CLSID_CUpSampler},
    {6, L"IUpSampler", Kind::DualInterface, kDualFlags, 0, 0, L"IUpSampler Interface",
     &IID_IUpSampler},
};

struct ImplRow {
  const wchar_t* name;
  UINT index;  // in the library
  INT flags;
};

struct CoclassRow {
  UINT index;
  std::vector<ImplRow> implemented;
};

constexpr INT kDefault = IMPLTYPEFLAG_FDEFAULT;
constexpr INT kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;

const CoclassRow kCoclasses[] = {
    {1,
     {{L"IVQAbitraryResampler", 2, kDefault}, {L"_IVQAbitraryResamplerEvents", 0, kDefaultSource}}},
    {3, {{L"IVQInterpolate", 4, kDefault}}},
    {5, {{L"IUpSampler", 6, kDefault}}},
};

struct ParamRow {
  const wchar_t* direction;  // "in", "out" or "out, retval"
  const wchar_t* type;
  const wchar_t* name;
};

struct MethodRow {
  MEMBERID id;
  const wchar_t* name;
  std::vector<ParamRow> params;
  bool hidden;
  const wchar_t* help;
};

struct InterfaceRow {
  UINT index;
  const wchar_t* name;
  std::vector<MethodRow> methods;
};

const InterfaceRow kInterfaces[] = {
    {2,
     L"IVQAbitraryResampler",
     {
         {1,
          L"Initialize",
          {{L"in", L"long", L"InputSampleRate"},
           {L"in", L"long", L"OutputSampleRate"},
           {L"in", L"long", L"maxNofInputSamples"}},
          false,
          L"method Initialize"},
         {2,
          L"GetMinimumNofInputSamples",
          {{L"in", L"long", L"RequiredNoOfOutputSamples"}, {L"out, retval", L"long*", L"pVal"}},
          false,
          L"method GetMinimumNofInputSamples"},
         {3,
          L"GetMaximumNofOutputSamples",
          {{L"in", L"long", L"NoOfInputSamples"}, {L"out, retval", L"long*", L"pVal"}},
          false,
          L"method GetMaximumNofOutputSamples"},
         {4,
          L"DoBlock",
          {{L"in", L"VARIANT", L"InSamples"}, {L"out, retval", L"VARIANT*", L"pOutSamples"}},
          false,
          L"method DoBlock"},
         {5, L"Reset", {{L"out, retval", L"long*", L"pVal"}}, false, L"method Reset"},
         {6,
          L"_DoBlock",
          {{L"in", L"long", L"NoOfInSamples"},
           {L"in", L"float*", L"pInSamples"},
           {L"out", L"long*", L"pNoOfOutSamples"},
           {L"out", L"float**", L"ppOutSamples"}},
          true,
          L"method _DoBlock"},
     }},
    {4,
     L"IVQInterpolate",
     {
         {1,
          L"DoBlock",
          {{L"in", L"VARIANT", L"InputSamples"},
           {L"in", L"VARIANT", L"SamplePositions"},
           {L"out, retval", L"VARIANT*", L"OutputSamples"}},
          false,
          L"method DoBlock"},
         {2,
          L"_DoBlock",
          {{L"in", L"long", L"nInSamples"},
           {L"in", L"float*", L"pInSamples"},
           {L"in", L"long", L"nOutSamplePositions"},
           {L"in", L"float*", L"pOutSamplePositions"},
           {L"out", L"long*", L"nOutSamples"},
           {L"out", L"float**", L"ppOutSamples"}},
          true,
          L"method _DoBlock"},
     }},
    {6,
     L"IUpSampler",
     {
         {1, L"Initialize", {}, false, L"method Initialize"},
         {2,
          L"GetMinimumNofInputSamples",
          {{L"out, retval", L"long*", L"pVal"}},
          false,
          L"method GetMinimumNofInputSamples"},
         {3,
          L"DoBlock",
          {{L"in", L"VARIANT", L"InSamples"}, {L"out, retval", L"VARIANT*", L"pOutSamples"}},
          false,
          L"method DoBlock"},
         {4,
          L"_DoBlock",
          {{L"in", L"long", L"NoOfInSamples"},
           {L"in", L"float*", L"pInSamples"},
           {L"out", L"long*", L"pNoOfOutSamples"},
           {L"out", L"float**", L"ppOutSamples"}},
          true,
          L"method _DoBlock"},
     }},
};

std::wstring TypeText(const TYPEDESC& t) {
  switch (t.vt) {
    case VT_I4: return L"long";
    case VT_R4: return L"float";
    case VT_VARIANT: return L"VARIANT";
    case VT_HRESULT: return L"HRESULT";
    case VT_PTR: return TypeText(*t.lptdesc) + L"*";
    default: return L"vt" + std::to_wstring(t.vt);
  }
}

std::wstring DirectionText(USHORT flags) {
  switch (flags) {
    case PARAMFLAG_FIN: return L"in";
    case PARAMFLAG_FOUT: return L"out";
    case PARAMFLAG_FOUT | PARAMFLAG_FRETVAL: return L"out, retval";
    default: return L"flags " + std::to_wstring(flags);
  }
}

// Members a dispatch view inherits from IUnknown and IDispatch get these ids.
bool IsInheritedMember(MEMBERID id) {
  return id >= 0x60000000 && id < 0x60020000;
}

class PublishedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = E_FAIL;
    lib = vqtest::LoadBeside(vqtest::kPublishedLibrary, &hr);
    ASSERT_TRUE(lib) << "LoadTypeLibEx: 0x" << std::hex << hr;
  }
  ComOwner<ITypeInfo> Type(UINT index) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, lib->GetTypeInfo(index, &info));
    return ComOwner<ITypeInfo>(info);
  }
  ComOwner<ITypeLib> lib;
};

TEST_F(PublishedLibrary, LibraryAttributes) {
  const TLIBATTR attr = AttrOf(lib.get());
  EXPECT_EQ(GuidText(LIBID_DOZororaviv), GuidText(attr.guid)) << "the code's library identifier";
  EXPECT_EQ(1, attr.wMajorVerNum);
  EXPECT_EQ(0, attr.wMinorVerNum);
  EXPECT_EQ(0u, attr.lcid);
  EXPECT_EQ(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, attr.syskind);
  // The disk-image flag says where the loaded copy came from; no flag is stored.
  EXPECT_EQ(0, attr.wLibFlags & ~LIBFLAG_FHASDISKIMAGE);

  vqtest::Bstr name, doc, helpFile;
  DWORD helpContext = 1;
  ASSERT_EQ(S_OK, lib->GetDocumentation(MEMBERID_NIL, name.Out(), doc.Out(), &helpContext,
                                        helpFile.Out()));
  EXPECT_EQ(L"DOZororaviv", name.Str());
  EXPECT_EQ(L"DOZororaviv 1.0 Type Library", doc.Str());
  EXPECT_EQ(0u, helpContext);
  EXPECT_EQ(L"", helpFile.Str());

  EXPECT_EQ(7u, lib->GetTypeInfoCount());
}

TEST_F(PublishedLibrary, TypesInOrderWithKindsFlagsVersionsAndHelp) {
  ASSERT_EQ(std::size(kTypes), lib->GetTypeInfoCount());
  for (const TypeRow& row : kTypes) {
    SCOPED_TRACE(row.name);
    ComOwner<ITypeInfo> info = Type(row.index);
    ASSERT_TRUE(info);
    TYPEKIND kind = TKIND_MAX;
    ASSERT_EQ(S_OK, lib->GetTypeInfoType(row.index, &kind));
    vqtest::Bstr name, doc, helpFile;
    DWORD helpContext = 1;
    ASSERT_EQ(S_OK, lib->GetDocumentation(row.index, name.Out(), doc.Out(), &helpContext,
                                          helpFile.Out()));
    EXPECT_EQ(row.name, name.Str());
    EXPECT_EQ(row.help, doc.Str());
    EXPECT_EQ(0u, helpContext);
    EXPECT_EQ(L"", helpFile.Str());

    const TYPEATTR attr = AttrOf(info.get());
    EXPECT_EQ(GuidText(*row.guid), GuidText(attr.guid));
    EXPECT_EQ(row.major, attr.wMajorVerNum);
    EXPECT_EQ(row.minor, attr.wMinorVerNum);
    switch (row.kind) {
      case Kind::Dispinterface:
        EXPECT_EQ(TKIND_DISPATCH, kind);
        EXPECT_EQ(TKIND_DISPATCH, attr.typekind);
        EXPECT_EQ(row.flags, attr.wTypeFlags);
        break;
      case Kind::Coclass:
        EXPECT_EQ(TKIND_COCLASS, kind);
        EXPECT_EQ(TKIND_COCLASS, attr.typekind);
        EXPECT_EQ(row.flags, attr.wTypeFlags);
        break;
      case Kind::DualInterface: {
        // The library lists a dual interface by its dispatch view; the
        // function table is described by its interface half.
        EXPECT_EQ(TKIND_DISPATCH, kind);
        EXPECT_EQ(TKIND_DISPATCH, attr.typekind);
        EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
                  attr.wTypeFlags & ~TYPEFLAG_FOLEAUTOMATION);
        ComOwner<ITypeInfo> half = RefOfImpl(info.get(), static_cast<UINT>(-1));
        ASSERT_TRUE(half) << "no interface half";
        const TYPEATTR halfAttr = AttrOf(half.get());
        EXPECT_EQ(TKIND_INTERFACE, halfAttr.typekind);
        EXPECT_EQ(row.flags, halfAttr.wTypeFlags);
        EXPECT_EQ(GuidText(*row.guid), GuidText(halfAttr.guid));
        EXPECT_EQ(row.name, NameOf(half.get()));
        EXPECT_EQ(row.help, HelpOf(half.get()));
        EXPECT_EQ(row.major, halfAttr.wMajorVerNum);
        EXPECT_EQ(row.minor, halfAttr.wMinorVerNum);
        break;
      }
    }

    // Lookup by GUID, as the objects' IDispatch does, lands on the same type.
    ITypeInfo* byGuid = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*row.guid, &byGuid));
    ComOwner<ITypeInfo> byGuidOwner(byGuid);
    UINT index = 99;
    EXPECT_EQ(GuidText(LIBID_DOZororaviv), GuidText(vqtest::LibraryOf(byGuid, &index)));
    EXPECT_EQ(row.index, index);
  }
}

// Every interface derives from stdole's IDispatch: the dispatch view, the
// interface half of each dual interface, and the event dispinterface.
TEST_F(PublishedLibrary, InterfacesDeriveFromIDispatch) {
  const auto expectIDispatch = [](ITypeInfo* info, const char* what) {
    SCOPED_TRACE(what);
    const TYPEATTR attr = AttrOf(info);
    ASSERT_EQ(1, attr.cImplTypes);
    ComOwner<ITypeInfo> base = RefOfImpl(info, 0);
    ASSERT_TRUE(base) << "base does not resolve";
    EXPECT_EQ(L"IDispatch", NameOf(base.get()));
    EXPECT_EQ(GuidText(IID_IDispatch), GuidText(AttrOf(base.get()).guid));
    EXPECT_EQ(TKIND_INTERFACE, AttrOf(base.get()).typekind);
    EXPECT_EQ(GuidText(IID_StdOle), GuidText(vqtest::LibraryOf(base.get())))
        << "imported from stdole";
  };
  for (const TypeRow& row : kTypes) {
    if (row.kind == Kind::Coclass) continue;
    SCOPED_TRACE(row.name);
    ComOwner<ITypeInfo> info = Type(row.index);
    ASSERT_TRUE(info);
    expectIDispatch(info.get(), "dispatch view");
    if (row.kind == Kind::DualInterface) {
      ComOwner<ITypeInfo> half = RefOfImpl(info.get(), static_cast<UINT>(-1));
      ASSERT_TRUE(half);
      expectIDispatch(half.get(), "interface half");
    }
  }
}

TEST_F(PublishedLibrary, CoclassesImplementTheirInterfacesInOrder) {
  for (const CoclassRow& row : kCoclasses) {
    ComOwner<ITypeInfo> coclass = Type(row.index);
    ASSERT_TRUE(coclass);
    SCOPED_TRACE(NameOf(coclass.get()));
    const TYPEATTR attr = AttrOf(coclass.get());
    ASSERT_EQ(row.implemented.size(), attr.cImplTypes);
    EXPECT_EQ(0, attr.cFuncs);
    EXPECT_EQ(0, attr.cVars);
    for (UINT k = 0; k < row.implemented.size(); ++k) {
      const ImplRow& impl = row.implemented[k];
      SCOPED_TRACE(impl.name);
      INT flags = -1;
      ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(k, &flags));
      EXPECT_EQ(impl.flags, flags);
      ComOwner<ITypeInfo> target = RefOfImpl(coclass.get(), k);
      ASSERT_TRUE(target);
      EXPECT_EQ(impl.name, NameOf(target.get()));
      UINT index = 99;
      EXPECT_EQ(GuidText(LIBID_DOZororaviv), GuidText(vqtest::LibraryOf(target.get(), &index)));
      EXPECT_EQ(impl.index, index);
      EXPECT_EQ(GuidText(*kTypes[impl.index].guid), GuidText(AttrOf(target.get()).guid));
    }
  }
}

// The default source interface, as IProvideClassInfo2 reports it from here.
TEST_F(PublishedLibrary, OnlyTheResamplerHasADefaultSource) {
  const struct {
    UINT index;
    const wchar_t* source;  // null: none
  } cases[] = {{1, L"_IVQAbitraryResamplerEvents"}, {3, nullptr}, {5, nullptr}};
  for (const auto& c : cases) {
    ComOwner<ITypeInfo> coclass = Type(c.index);
    ASSERT_TRUE(coclass);
    SCOPED_TRACE(NameOf(coclass.get()));
    std::vector<std::wstring> sources;
    for (UINT k = 0; k < AttrOf(coclass.get()).cImplTypes; ++k) {
      INT flags = 0;
      ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(k, &flags));
      if ((flags & kDefaultSource) == kDefaultSource)
        sources.push_back(NameOf(RefOfImpl(coclass.get(), k).get()));
    }
    if (c.source) {
      ASSERT_EQ(1u, sources.size());
      EXPECT_EQ(c.source, sources[0]);
    } else {
      EXPECT_TRUE(sources.empty());
    }
  }
}

TEST_F(PublishedLibrary, EventInterfaceDeclaresNoMembers) {
  ComOwner<ITypeInfo> events = Type(0);
  ASSERT_TRUE(events);
  const TYPEATTR attr = AttrOf(events.get());
  EXPECT_EQ(TKIND_DISPATCH, attr.typekind);
  EXPECT_EQ(0, attr.cVars);
  // A dispatch view may list what it inherits from IDispatch; nothing else.
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(S_OK, events->GetFuncDesc(i, &func));
    EXPECT_TRUE(IsInheritedMember(func->memid)) << "own member " << func->memid;
    events->ReleaseFuncDesc(func);
  }
}

// The function table as native callers see it: the interface half.
TEST_F(PublishedLibrary, MethodsOfTheFunctionTables) {
  for (const InterfaceRow& row : kInterfaces) {
    SCOPED_TRACE(row.name);
    ComOwner<ITypeInfo> dispatch = Type(row.index);
    ASSERT_TRUE(dispatch);
    ComOwner<ITypeInfo> half = RefOfImpl(dispatch.get(), static_cast<UINT>(-1));
    ASSERT_TRUE(half);
    const TYPEATTR attr = AttrOf(half.get());
    ASSERT_EQ(row.methods.size(), attr.cFuncs);
    EXPECT_EQ(0, attr.cVars);
    EXPECT_EQ((kIDispatchSlots + static_cast<SHORT>(row.methods.size())) * kPtr, attr.cbSizeVft);

    for (UINT i = 0; i < row.methods.size(); ++i) {
      const MethodRow& method = row.methods[i];
      SCOPED_TRACE(method.name);
      FUNCDESC* func = nullptr;
      ASSERT_EQ(S_OK, half->GetFuncDesc(i, &func));
      EXPECT_EQ(method.id, func->memid);
      EXPECT_EQ(FUNC_PUREVIRTUAL, func->funckind);
      EXPECT_EQ(INVOKE_FUNC, func->invkind);
      EXPECT_EQ(CC_STDCALL, func->callconv);
      EXPECT_EQ((kIDispatchSlots + static_cast<SHORT>(i)) * kPtr, func->oVft);
      EXPECT_EQ(method.hidden ? FUNCFLAG_FHIDDEN : 0, func->wFuncFlags);
      EXPECT_EQ(L"HRESULT", TypeText(func->elemdescFunc.tdesc));
      EXPECT_EQ(0, func->cParamsOpt);
      ASSERT_EQ(method.params.size(), static_cast<size_t>(func->cParams));

      BSTR names[8] = {};
      UINT got = 0;
      EXPECT_EQ(S_OK, half->GetNames(func->memid, names, 8, &got));
      EXPECT_EQ(method.params.size() + 1, got);
      EXPECT_EQ(method.name, std::wstring(got ? names[0] : L""));
      for (UINT p = 0; p < method.params.size(); ++p) {
        SCOPED_TRACE(method.params[p].name);
        EXPECT_EQ(method.params[p].name, std::wstring(p + 1 < got ? names[p + 1] : L""));
        EXPECT_EQ(method.params[p].type, TypeText(func->lprgelemdescParam[p].tdesc));
        EXPECT_EQ(method.params[p].direction,
                  DirectionText(func->lprgelemdescParam[p].paramdesc.wParamFlags));
      }
      for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
      EXPECT_EQ(method.help, HelpOf(half.get(), method.id));
      half->ReleaseFuncDesc(func);
    }
  }
}

// The same methods as automation sees them: the dispatch view.
TEST_F(PublishedLibrary, MethodsOfTheDispatchViews) {
  for (const InterfaceRow& row : kInterfaces) {
    SCOPED_TRACE(row.name);
    ComOwner<ITypeInfo> dispatch = Type(row.index);
    ASSERT_TRUE(dispatch);
    const TYPEATTR attr = AttrOf(dispatch.get());
    EXPECT_EQ(kIDispatchSlots * kPtr, attr.cbSizeVft);
    EXPECT_EQ(0, attr.cVars);
    std::vector<FUNCDESC*> own;
    for (UINT i = 0; i < attr.cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      ASSERT_EQ(S_OK, dispatch->GetFuncDesc(i, &func));
      if (IsInheritedMember(func->memid))
        dispatch->ReleaseFuncDesc(func);
      else
        own.push_back(func);
    }
    ASSERT_EQ(row.methods.size(), own.size());
    for (UINT i = 0; i < own.size(); ++i) {
      const MethodRow& method = row.methods[i];
      SCOPED_TRACE(method.name);
      EXPECT_EQ(method.id, own[i]->memid);
      EXPECT_EQ(FUNC_DISPATCH, own[i]->funckind);
      EXPECT_EQ(INVOKE_FUNC, own[i]->invkind);
      EXPECT_EQ(method.hidden ? FUNCFLAG_FHIDDEN : 0, own[i]->wFuncFlags & FUNCFLAG_FHIDDEN);
      EXPECT_EQ(method.name, NameOf(dispatch.get(), method.id));
      EXPECT_EQ(method.help, HelpOf(dispatch.get(), method.id));
      dispatch->ReleaseFuncDesc(own[i]);
    }
  }
}

// Names resolve to the dispatch ids of the table, hidden or not, and their
// parameter names to their positions.
TEST_F(PublishedLibrary, GetIDsOfNamesOnEveryMethod) {
  for (const InterfaceRow& row : kInterfaces) {
    SCOPED_TRACE(row.name);
    ComOwner<ITypeInfo> dispatch = Type(row.index);
    ASSERT_TRUE(dispatch);
    for (const MethodRow& method : row.methods) {
      SCOPED_TRACE(method.name);
      std::vector<LPOLESTR> names{const_cast<LPOLESTR>(method.name)};
      for (const ParamRow& p : method.params) names.push_back(const_cast<LPOLESTR>(p.name));
      std::vector<MEMBERID> ids(names.size(), -2);
      ASSERT_EQ(S_OK,
                dispatch->GetIDsOfNames(names.data(), static_cast<UINT>(names.size()), ids.data()));
      EXPECT_EQ(method.id, ids[0]);
      for (UINT p = 1; p < ids.size(); ++p) EXPECT_EQ(static_cast<MEMBERID>(p - 1), ids[p]);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMethod");
    MEMBERID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(&unknown, 1, &id));
  }
}

TEST_F(PublishedLibrary, ResamplerDoBlockIs4AndHiddenDoBlockIs6) {
  ComOwner<ITypeInfo> resampler = Type(2);
  ASSERT_TRUE(resampler);
  const struct {
    const wchar_t* name;
    MEMBERID id;
  } cases[] = {{L"DoBlock", 4}, {L"_DoBlock", 6}, {L"doblock", 4}};
  for (const auto& c : cases) {
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    MEMBERID id = 0;
    EXPECT_EQ(S_OK, resampler->GetIDsOfNames(&name, 1, &id)) << c.name;
    EXPECT_EQ(c.id, id) << c.name;
  }
}

TEST_F(PublishedLibrary, TwoInitializeMethodsWithDispatchId1) {
  const struct {
    UINT index;
    SHORT params;
  } cases[] = {{6, 0}, {2, 3}};
  for (const auto& c : cases) {
    ComOwner<ITypeInfo> dispatch = Type(c.index);
    ASSERT_TRUE(dispatch);
    SCOPED_TRACE(NameOf(dispatch.get()));
    LPOLESTR name = const_cast<LPOLESTR>(L"Initialize");
    MEMBERID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(&name, 1, &id));
    EXPECT_EQ(1, id);
    ComOwner<ITypeInfo> half = RefOfImpl(dispatch.get(), static_cast<UINT>(-1));
    ASSERT_TRUE(half);
    FUNCDESC* func = nullptr;
    ASSERT_EQ(S_OK, half->GetFuncDesc(0, &func));
    EXPECT_EQ(1, func->memid);
    EXPECT_EQ(c.params, func->cParams);
    half->ReleaseFuncDesc(func);
  }
}

}  // namespace
