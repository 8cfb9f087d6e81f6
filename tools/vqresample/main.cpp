#include <iostream>
#include <string>
#include <vector>

#include "ResampleTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return CResampleTool::Run(args, std::cout, std::cerr);
}
