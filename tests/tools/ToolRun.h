// Runs vqresample's command line in-process and reads files back whole: the
// helpers the tool's tests share.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ResampleTool.h"

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = CResampleTool::Run(args, out, err);
  return {status, out.str(), err.str()};
}

inline std::string Contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
