#include <iostream>
#include <string>
#include <vector>

#include "ResampleTool.h"
#include "StandardDescriptors.h"
#include "TemporaryFiles.h"

int main(int argc, char** argv) {
  // Before anything opens a file.
  if (!CStandardDescriptors::Secure()) return CResampleTool::kExitFailure;
  CTemporaryFiles::RemoveOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return CResampleTool::Run(args, std::cout, std::cerr);
}
