#include "TypeLibCopier.h"

#include <oleauto.h>

#include <cstdio>

namespace {

struct Failure {
  HRESULT hr;
};

std::wstring HexCode(HRESULT hr) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// A BSTR that frees itself.
struct Text {
  BSTR value = nullptr;
  ~Text() { SysFreeString(value); }
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  bool Empty() const { return value == nullptr || SysStringLen(value) == 0; }
};

bool IsEventInterface(const TYPEATTR& attr) {
  return attr.typekind == TKIND_DISPATCH && !(attr.wTypeFlags & TYPEFLAG_FDUAL);
}

bool IsDual(const TYPEATTR& attr) {
  return attr.typekind == TKIND_DISPATCH && (attr.wTypeFlags & TYPEFLAG_FDUAL);
}

bool SameLibrary(const TLIBATTR& a, const TLIBATTR& b) {
  return IsEqualGUID(a.guid, b.guid) && a.lcid == b.lcid && a.wMajorVerNum == b.wMajorVerNum &&
         a.wMinorVerNum == b.wMinorVerNum;
}

}  // namespace

void CTypeLibCopier::Check(HRESULT hr, const std::wstring& what) {
  if (FAILED(hr)) {
    m_context = what + (m_context.empty() ? L"" : L" (" + m_context + L")");
    throw Failure{hr};
  }
}

std::vector<UINT> CTypeLibCopier::PublishedOrder(ITypeLib* source) {
  const UINT count = source->GetTypeInfoCount();
  std::vector<TYPEKIND> kinds(count, TKIND_MAX);
  std::vector<bool> events(count, false);
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(source->GetTypeInfo(i, &info))) continue;
    Owner<ITypeInfo> owner(info);
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) continue;
    kinds[i] = attr->typekind;
    events[i] = IsEventInterface(*attr);
    info->ReleaseTypeAttr(attr);
  }

  std::vector<UINT> order;
  std::vector<bool> placed(count, false);
  auto place = [&](UINT i) {
    if (i < count && !placed[i]) {
      placed[i] = true;
      order.push_back(i);
    }
  };
  for (UINT i = 0; i < count; ++i)
    if (events[i]) place(i);

  TLIBATTR* libAttr = nullptr;
  if (FAILED(source->GetLibAttr(&libAttr))) libAttr = nullptr;
  for (UINT i = 0; i < count; ++i) {
    if (kinds[i] != TKIND_COCLASS) continue;
    place(i);
    ITypeInfo* info = nullptr;
    if (!libAttr || FAILED(source->GetTypeInfo(i, &info))) continue;
    Owner<ITypeInfo> coclass(info);
    TYPEATTR* attr = nullptr;
    if (FAILED(coclass->GetTypeAttr(&attr))) continue;
    const UINT implTypes = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    for (UINT k = 0; k < implTypes; ++k) {
      INT flags = 0;
      HREFTYPE ref = 0;
      ITypeInfo* implemented = nullptr;
      if (FAILED(coclass->GetImplTypeFlags(k, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
          (flags & IMPLTYPEFLAG_FSOURCE) || FAILED(coclass->GetRefTypeOfImplType(k, &ref)) ||
          FAILED(coclass->GetRefTypeInfo(ref, &implemented)))
        continue;
      Owner<ITypeInfo> implementedOwner(implemented);
      ITypeLib* container = nullptr;
      UINT index = 0;
      if (FAILED(implemented->GetContainingTypeLib(&container, &index))) continue;
      Owner<ITypeLib> containerOwner(container);
      TLIBATTR* containerAttr = nullptr;
      if (FAILED(container->GetLibAttr(&containerAttr))) continue;
      if (SameLibrary(*containerAttr, *libAttr)) place(index);
      container->ReleaseTLibAttr(containerAttr);
    }
  }
  if (libAttr) source->ReleaseTLibAttr(libAttr);

  for (UINT i = 0; i < count; ++i) place(i);
  return order;
}

HRESULT CTypeLibCopier::Copy(const wchar_t* source, const wchar_t* target, std::wstring& error) {
  error.clear();
  ITypeLib* sourceLib = nullptr;
  HRESULT hr = LoadTypeLibEx(source, REGKIND_NONE, &sourceLib);
  if (FAILED(hr)) {
    error = L"cannot load " + std::wstring(source) + L": " + HexCode(hr);
    return hr;
  }
  Owner<ITypeLib> sourceOwner(sourceLib);

  TLIBATTR* attr = nullptr;
  hr = sourceLib->GetLibAttr(&attr);
  if (FAILED(hr)) {
    error = L"cannot read the library's attributes: " + HexCode(hr);
    return hr;
  }
  const SYSKIND syskind = attr->syskind;
  sourceLib->ReleaseTLibAttr(attr);

  ICreateTypeLib2* targetLib = nullptr;
  hr = CreateTypeLib2(syskind, target, &targetLib);
  if (FAILED(hr)) {
    error = L"cannot create " + std::wstring(target) + L": " + HexCode(hr);
    return hr;
  }
  Owner<ICreateTypeLib2> targetOwner(targetLib);

  CTypeLibCopier copier(sourceLib, targetLib);
  try {
    copier.CopyLibrary();
    copier.Verify(target);
  } catch (const Failure& failure) {
    error = copier.m_context + L": " + HexCode(failure.hr);
    return failure.hr;
  }
  return S_OK;
}

void CTypeLibCopier::CopyLibrary() {
  TLIBATTR* attr = nullptr;
  Check(m_source->GetLibAttr(&attr), L"reading the library's attributes");
  m_sourceAttr = *attr;
  m_source->ReleaseTLibAttr(attr);

  Text name, doc, helpFile;
  DWORD helpContext = 0;
  Check(m_source->GetDocumentation(MEMBERID_NIL, &name.value, &doc.value, &helpContext,
                                   &helpFile.value),
        L"reading the library's documentation");
  Check(m_target->SetName(name.value), L"naming the library");
  Check(m_target->SetGuid(m_sourceAttr.guid), L"setting the library identifier");
  Check(m_target->SetLcid(m_sourceAttr.lcid), L"setting the library's locale");
  Check(m_target->SetVersion(m_sourceAttr.wMajorVerNum, m_sourceAttr.wMinorVerNum),
        L"setting the library's version");
  if (!doc.Empty()) Check(m_target->SetDocString(doc.value), L"setting the library's help string");
  if (!helpFile.Empty()) Check(m_target->SetHelpFileName(helpFile.value), L"setting the help file");
  if (helpContext) Check(m_target->SetHelpContext(helpContext), L"setting the help context");
  // The disk-image flag describes the loaded file, not the library.
  Check(m_target->SetLibFlags(m_sourceAttr.wLibFlags & ~LIBFLAG_FHASDISKIMAGE),
        L"setting the library flags");

  // Every type first exists, so that references between them resolve in
  // whatever order they are filled in.
  const std::vector<UINT> order = PublishedOrder(m_source);
  m_created.resize(m_source->GetTypeInfoCount());
  for (UINT index : order) {
    ITypeInfo* info = nullptr;
    Check(m_source->GetTypeInfo(index, &info), L"reading a type");
    Owner<ITypeInfo> owner(info);
    Text typeName;
    Check(info->GetDocumentation(MEMBERID_NIL, &typeName.value, nullptr, nullptr, nullptr),
          L"reading a type's name");
    TYPEATTR* typeAttr = nullptr;
    Check(info->GetTypeAttr(&typeAttr), L"reading a type's attributes");
    // A dual interface is written as its interface half; the platform makes
    // the dispatch half from it.
    const TYPEKIND kind = IsDual(*typeAttr) ? TKIND_INTERFACE : typeAttr->typekind;
    info->ReleaseTypeAttr(typeAttr);
    ICreateTypeInfo* created = nullptr;
    m_context = typeName.value;
    Check(m_target->CreateTypeInfo(typeName.value, kind, &created), L"creating the type");
    m_created[index].reset(created);
  }
  for (UINT index : order) CopyType(index, m_created[index].get());
  m_context.clear();
  Check(m_target->SaveAllChanges(), L"saving the library");
}

void CTypeLibCopier::Verify(const wchar_t* target) {
  // Read back what was written: every type, in the order chosen.
  ITypeLib* written = nullptr;
  Check(LoadTypeLibEx(target, REGKIND_NONE, &written), L"loading the written library");
  Owner<ITypeLib> writtenOwner(written);
  const std::vector<UINT> order = PublishedOrder(m_source);
  if (written->GetTypeInfoCount() != order.size())
    Check(E_UNEXPECTED, L"counting the written types");
  for (UINT i = 0; i < order.size(); ++i) {
    ITypeInfo* a = nullptr;
    ITypeInfo* b = nullptr;
    Check(m_source->GetTypeInfo(order[i], &a), L"reading a type");
    Owner<ITypeInfo> aOwner(a);
    Check(written->GetTypeInfo(i, &b), L"reading a written type");
    Owner<ITypeInfo> bOwner(b);
    TYPEATTR* attrA = nullptr;
    TYPEATTR* attrB = nullptr;
    Check(a->GetTypeAttr(&attrA), L"reading a type's attributes");
    const GUID guid = attrA->guid;
    const TYPEKIND kind = attrA->typekind;
    a->ReleaseTypeAttr(attrA);
    Check(b->GetTypeAttr(&attrB), L"reading a written type's attributes");
    const bool same = IsEqualGUID(guid, attrB->guid) && kind == attrB->typekind;
    b->ReleaseTypeAttr(attrB);
    if (!same) Check(E_UNEXPECTED, L"comparing the written types with the source");
  }
}

void CTypeLibCopier::CopyType(UINT sourceIndex, ICreateTypeInfo* target) {
  ITypeInfo* info = nullptr;
  Check(m_source->GetTypeInfo(sourceIndex, &info), L"reading a type");
  Owner<ITypeInfo> owner(info);
  Text name, doc;
  DWORD helpContext = 0;
  Check(info->GetDocumentation(MEMBERID_NIL, &name.value, &doc.value, &helpContext, nullptr),
        L"reading a type's documentation");
  m_context = name.value;

  TYPEATTR* attr = nullptr;
  Check(info->GetTypeAttr(&attr), L"reading the type's attributes");
  const bool dual = IsDual(*attr);
  const GUID guid = attr->guid;
  const WORD major = attr->wMajorVerNum, minor = attr->wMinorVerNum;
  info->ReleaseTypeAttr(attr);

  // The dual interface's members and base live in its interface half.
  Owner<ITypeInfo> described;
  if (dual) {
    HREFTYPE half = 0;
    ITypeInfo* halfInfo = nullptr;
    Check(info->GetRefTypeOfImplType(-1, &half), L"finding the interface half");
    Check(info->GetRefTypeInfo(half, &halfInfo), L"loading the interface half");
    described.reset(halfInfo);
  } else {
    info->AddRef();
    described.reset(info);
  }
  Check(described->GetTypeAttr(&attr), L"reading the type's attributes");
  const TYPEATTR typeAttr = *attr;
  // An alias's type points into the attributes: translate it while they live.
  TYPEDESC alias{};
  if (typeAttr.typekind == TKIND_ALIAS) {
    try {
      TranslateType(described.get(), attr->tdescAlias, alias, target);
    } catch (const Failure&) {
      described->ReleaseTypeAttr(attr);
      throw;
    }
  }
  described->ReleaseTypeAttr(attr);

  Check(target->SetGuid(guid), L"setting the GUID");
  Check(target->SetVersion(major, minor), L"setting the version");
  if (!doc.Empty()) Check(target->SetDocString(doc.value), L"setting the help string");
  if (helpContext) Check(target->SetHelpContext(helpContext), L"setting the help context");

  for (UINT k = 0; k < typeAttr.cImplTypes; ++k) {
    HREFTYPE ref = 0;
    Check(described->GetRefTypeOfImplType(k, &ref), L"reading an implemented type");
    Check(target->AddImplType(k, Reference(described.get(), ref, target)),
          L"adding an implemented type");
    if (typeAttr.typekind == TKIND_COCLASS) {
      INT flags = 0;
      Check(described->GetImplTypeFlags(k, &flags), L"reading an implemented type's flags");
      Check(target->SetImplTypeFlags(k, flags), L"setting an implemented type's flags");
    }
  }
  // Flags after the base: they decide how the platform lays the type out.
  Check(target->SetTypeFlags(typeAttr.wTypeFlags), L"setting the type flags");
  Check(target->SetAlignment(typeAttr.cbAlignment), L"setting the alignment");
  if (typeAttr.typekind == TKIND_ALIAS)
    Check(target->SetTypeDescAlias(&alias), L"setting the aliased type");
  CopyFunctions(described.get(), typeAttr, target);
  CopyVariables(described.get(), typeAttr, target);
  Check(target->LayOut(), L"laying the type out");
}

void CTypeLibCopier::CopyFunctions(ITypeInfo* source, const TYPEATTR& attr,
                                   ICreateTypeInfo* target) {
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* func = nullptr;
    Check(source->GetFuncDesc(i, &func), L"reading a function");
    FUNCDESC copy = *func;
    std::vector<ELEMDESC> params(func->lprgelemdescParam, func->lprgelemdescParam + func->cParams);
    HRESULT hr;
    try {
      TranslateType(source, func->elemdescFunc.tdesc, copy.elemdescFunc.tdesc, target);
      for (SHORT p = 0; p < func->cParams; ++p)
        TranslateType(source, func->lprgelemdescParam[p].tdesc, params[p].tdesc, target);
    } catch (const Failure&) {
      source->ReleaseFuncDesc(func);
      throw;
    }
    copy.lprgelemdescParam = params.empty() ? nullptr : params.data();
    hr = target->AddFuncDesc(i, &copy);
    const MEMBERID memid = func->memid;
    const UINT maxNames = static_cast<UINT>(func->cParams) + 1;
    source->ReleaseFuncDesc(func);
    Check(hr, L"adding a function");

    std::vector<BSTR> names(maxNames, nullptr);
    UINT got = 0;
    Check(source->GetNames(memid, names.data(), maxNames, &got), L"reading a function's names");
    hr = target->SetFuncAndParamNames(i, names.data(), got);
    for (BSTR n : names) SysFreeString(n);
    Check(hr, L"naming a function and its parameters");

    Text doc;
    DWORD helpContext = 0;
    Check(source->GetDocumentation(memid, nullptr, &doc.value, &helpContext, nullptr),
          L"reading a function's documentation");
    if (!doc.Empty())
      Check(target->SetFuncDocString(i, doc.value), L"setting a function's help string");
    if (helpContext)
      Check(target->SetFuncHelpContext(i, helpContext), L"setting a function's help context");
  }
}

void CTypeLibCopier::CopyVariables(ITypeInfo* source, const TYPEATTR& attr,
                                   ICreateTypeInfo* target) {
  for (UINT i = 0; i < attr.cVars; ++i) {
    VARDESC* var = nullptr;
    Check(source->GetVarDesc(i, &var), L"reading a variable");
    VARDESC copy = *var;
    HRESULT hr;
    try {
      TranslateType(source, var->elemdescVar.tdesc, copy.elemdescVar.tdesc, target);
    } catch (const Failure&) {
      source->ReleaseVarDesc(var);
      throw;
    }
    hr = target->AddVarDesc(i, &copy);
    const MEMBERID memid = var->memid;
    source->ReleaseVarDesc(var);
    Check(hr, L"adding a variable");

    Text name, doc;
    DWORD helpContext = 0;
    Check(source->GetDocumentation(memid, &name.value, &doc.value, &helpContext, nullptr),
          L"reading a variable's documentation");
    Check(target->SetVarName(i, name.value), L"naming a variable");
    if (!doc.Empty())
      Check(target->SetVarDocString(i, doc.value), L"setting a variable's help string");
    if (helpContext)
      Check(target->SetVarHelpContext(i, helpContext), L"setting a variable's help context");
  }
}

void CTypeLibCopier::TranslateType(ITypeInfo* owner, const TYPEDESC& in, TYPEDESC& out,
                                   ICreateTypeInfo* target) {
  out = in;
  switch (in.vt) {
    case VT_PTR:
    case VT_SAFEARRAY: {
      m_typeStore.push_back(std::make_unique<TYPEDESC>());
      TYPEDESC* pointee = m_typeStore.back().get();
      TranslateType(owner, *in.lptdesc, *pointee, target);
      out.lptdesc = pointee;
      break;
    }
    case VT_USERDEFINED: out.hreftype = Reference(owner, in.hreftype, target); break;
    case VT_CARRAY:
      // Fixed-size arrays carry their bounds inline; none of our interfaces uses one.
      Check(E_NOTIMPL, L"copying a fixed-size array type");
      break;
    default: break;
  }
}

HREFTYPE CTypeLibCopier::Reference(ITypeInfo* owner, HREFTYPE sourceRef, ICreateTypeInfo* target) {
  ITypeInfo* referenced = nullptr;
  Check(owner->GetRefTypeInfo(sourceRef, &referenced), L"resolving a referenced type");
  Owner<ITypeInfo> referencedOwner(referenced);
  ITypeLib* container = nullptr;
  UINT index = 0;
  Check(referenced->GetContainingTypeLib(&container, &index),
        L"finding a referenced type's library");
  Owner<ITypeLib> containerOwner(container);
  TLIBATTR* attr = nullptr;
  Check(container->GetLibAttr(&attr), L"reading a referenced library's attributes");
  const bool local = SameLibrary(*attr, m_sourceAttr);
  container->ReleaseTLibAttr(attr);

  HREFTYPE result = 0;
  if (local) {
    // A type of this library: refer to its new copy.
    if (index >= m_created.size() || !m_created[index])
      Check(TYPE_E_ELEMENTNOTFOUND, L"finding a copied type");
    ITypeInfo* copied = nullptr;
    Check(m_created[index]->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&copied)),
          L"reading a copied type");
    Owner<ITypeInfo> copiedOwner(copied);
    Check(target->AddRefTypeInfo(copied, &result), L"referring to a type of the library");
  } else {
    // An imported type (stdole's IDispatch): the import goes with it.
    Check(target->AddRefTypeInfo(referenced, &result), L"referring to an imported type");
  }
  return result;
}
