// The OLE Automation calls the objects make on arrays and variants, through one
// table so that tests can make any of them fail. Production code never
// changes the table.
#pragma once

#include <windows.h>
#include <oleauto.h>

struct AutomationCalls {
  SAFEARRAY*(WINAPI* createArray)(VARTYPE, UINT, SAFEARRAYBOUND*) = SafeArrayCreate;
  HRESULT(WINAPI* accessData)(SAFEARRAY*, void**) = SafeArrayAccessData;
  HRESULT(WINAPI* unaccessData)(SAFEARRAY*) = SafeArrayUnaccessData;
  HRESULT(WINAPI* destroyArray)(SAFEARRAY*) = SafeArrayDestroy;
  HRESULT(WINAPI* clearVariant)(VARIANTARG*) = VariantClear;
};

// The table in force.
AutomationCalls& GetAutomationCalls() noexcept;
