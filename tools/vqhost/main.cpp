#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "HostTool.h"

int main() {
  // The wide command line, so that any file name reaches the file functions.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) {
    std::cerr << "vqhost: cannot read the command line\n";
    return CHostTool::kExitFailure;
  }
  std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  LocalFree(argv);
  return CHostTool::Run(args, std::cout, std::cerr);
}
