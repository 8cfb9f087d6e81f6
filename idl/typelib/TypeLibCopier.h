// Writes a copy of a type library with its types in the published order:
// every plain dispinterface (the event interfaces) first, then each coclass
// followed by the interface it implements by default, then anything left in
// the order the source holds it. Everything else (names, GUIDs, versions,
// flags, help strings, functions, parameters, dispatch ids, implemented types
// and their flags, imported references) is copied as it stands.
//
// widl gets a library's content right but cannot write a dispinterface as the
// first type; oleaut32's writer can, so the library is compiled by widl and
// reordered here.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>
#include <vector>

class CTypeLibCopier {
 public:
  // Loads source and writes target. On failure, error names the step.
  static HRESULT Copy(const wchar_t* source, const wchar_t* target, std::wstring& error);

  // The order in which the source's types are written, as source indices.
  static std::vector<UINT> PublishedOrder(ITypeLib* source);

 private:
  struct Release {
    void operator()(IUnknown* p) const noexcept { p->Release(); }
  };
  template <class T>
  using Owner = std::unique_ptr<T, Release>;

  CTypeLibCopier(ITypeLib* source, ICreateTypeLib2* target) : m_source(source), m_target(target) {}

  void CopyLibrary();
  void Verify(const wchar_t* target);
  void CopyType(UINT sourceIndex, ICreateTypeInfo* target);
  void CopyFunctions(ITypeInfo* source, const TYPEATTR& attr, ICreateTypeInfo* target);
  void CopyVariables(ITypeInfo* source, const TYPEATTR& attr, ICreateTypeInfo* target);
  HREFTYPE Reference(ITypeInfo* owner, HREFTYPE sourceRef, ICreateTypeInfo* target);
  void TranslateType(ITypeInfo* owner, const TYPEDESC& in, TYPEDESC& out, ICreateTypeInfo* target);
  void Check(HRESULT hr, const std::wstring& what);

  ITypeLib* m_source;
  ICreateTypeLib2* m_target;
  TLIBATTR m_sourceAttr{};
  std::vector<Owner<ICreateTypeInfo>> m_created;       // by source index
  std::vector<std::unique_ptr<TYPEDESC>> m_typeStore;  // pointees of translated types
  std::wstring m_context;
};
