// DllMain refuses the process attach once a lock of the module failed to
// initialise, and accepts everything else. Its own executable: the failure
// flag, once set, stays set for the process.
#include <windows.h>

#include <gtest/gtest.h>

#include "DOZororavivModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID);

namespace {

TEST(DllMainTest, RefusesAttachOnlyAfterFailedInitialisation) {
  const DWORD reasons[] = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                           DLL_PROCESS_DETACH};
  ASSERT_FALSE(ModuleInitFailed());
  for (DWORD reason : reasons) EXPECT_TRUE(DllMain(nullptr, reason, nullptr)) << reason;
  SetModuleInitFailed();
  for (DWORD reason : reasons)
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), reason == DLL_PROCESS_ATTACH ? FALSE : TRUE)
        << reason;
}

}  // namespace
