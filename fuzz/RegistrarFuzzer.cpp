// The registrar's script language on arbitrary text, against the in-memory
// registry. A script that does not parse writes nothing; one that registers
// registers the same entries again (twice is once), removes without a
// registry error, and registers to the same entries after its removal. A
// registry that fails part-way is reported as a registry error, never more.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "MemoryRegistry.h"
#include "Registrar.h"

namespace {

const RegistrarReplacements kReplacements = {
    {"APPID", "{the-AppID}"},
    {"MODULE", "C:\\Program Files\\doZororaviv\\doZororaviv.dll"},
};

RegistrarStatus Run(std::string_view script, RegistrarAction action, CMemoryRegistry& registry) {
  return RunRegistrarScript(script, kReplacements, registry, action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const int failAfter = fdp.ConsumeIntegralInRange<int>(-1, 40);
  const std::string text = fdp.ConsumeRemainingBytesAsString();
  const std::string_view script(text);

  CMemoryRegistry once;
  const RegistrarStatus first = Run(script, RegistrarAction::Register, once);
  if (first.code == RegistrarStatus::Code::SyntaxError) {
    FUZZ_CHECK(once.Dump().empty(), "a script that does not parse wrote %zu entries",
               once.Dump().size());
    FUZZ_CHECK(first.line >= 0, "syntax error on line %d", first.line);
    // Removal parses the same script first, so it fails the same way.
    CMemoryRegistry removal;
    FUZZ_CHECK(Run(script, RegistrarAction::Unregister, removal).code ==
                   RegistrarStatus::Code::SyntaxError,
               "removal accepted a script that registration refused");
    return 0;
  }
  FUZZ_CHECK(first.ok(), "the in-memory registry failed: code %d, error %ld, line %d",
             static_cast<int>(first.code), first.win32Error, first.line);

  CMemoryRegistry twice;
  FUZZ_CHECK(Run(script, RegistrarAction::Register, twice).ok(), "first of two registrations");
  FUZZ_CHECK(Run(script, RegistrarAction::Register, twice).ok(), "second of two registrations");
  FUZZ_CHECK(twice == once, "registering twice differs from once");

  FUZZ_CHECK(Run(script, RegistrarAction::Unregister, twice).ok(), "removal after registration");
  FUZZ_CHECK(Run(script, RegistrarAction::Unregister, twice).ok(), "removal of nothing");
  FUZZ_CHECK(Run(script, RegistrarAction::Register, twice).ok(), "registration after removal");
  FUZZ_CHECK(twice == once, "registration after removal differs from the first");

  CMemoryRegistry failing;
  failing.FailWritesAfter(failAfter, 5 /* access denied */);
  const RegistrarStatus partial = Run(script, RegistrarAction::Register, failing);
  FUZZ_CHECK(partial.ok() || partial.code == RegistrarStatus::Code::RegistryError,
             "a failing registry gave code %d", static_cast<int>(partial.code));
  FUZZ_CHECK(partial.ok() || partial.win32Error == 5, "a failing registry's error became %ld",
             partial.win32Error);
  return 0;
}
