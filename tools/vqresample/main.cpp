#include <iostream>
#include <string>
#include <vector>

#include "ResampleTool.h"
#include "TemporaryFiles.h"

int main(int argc, char** argv) {
  CTemporaryFiles::RemoveOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return CResampleTool::Run(args, std::cout, std::cerr);
}
