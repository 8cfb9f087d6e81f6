// How the test run starts Windows programs under Wine (cmake/wine-run.sh,
// which the clients' and the comparison's scripts use too): directly, on the
// loader of the program's own architecture. A 64-bit program given to the
// 32-bit loader is started once more by start.exe through ShellExecuteEx,
// which under load failed with "ShellExecuteEx failed: Internal error".
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace {

// The image name of the process that started this one, or "" when it is no
// Windows process (a process the loader started from the Unix side).
std::wstring ParentImage() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return L"?";
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  std::wstring image;
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok && parent;
       ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) image = entry.szExeFile;
  }
  CloseHandle(snapshot);
  return image;
}

TEST(Launch, StartedByItsOwnArchitecturesLoader) {
  const std::wstring parent = ParentImage();
  EXPECT_NE(_wcsicmp(parent.c_str(), L"start.exe"), 0)
      << "started through start.exe and ShellExecuteEx, not by the loader";
}

}  // namespace
