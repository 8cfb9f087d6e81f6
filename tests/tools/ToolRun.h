// Runs vqresample's command line in-process and reads files back whole: the
// helpers the tool's tests share.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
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

// The tool as a process, for pipes, FIFOs and redirections.
inline const std::string kExe = VQRESAMPLE_EXECUTABLE;

inline std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

// A shell command line's exit status (stderr into errPath when given).
inline int Shell(const std::string& command, const std::string& errPath = "/dev/null") {
  const int s = std::system(("sh -c \"" + command + "\" 2>" + Quote(errPath)).c_str());
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}
