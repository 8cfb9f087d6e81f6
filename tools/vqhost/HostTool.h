// vqhost as a function: runs one command line and returns the exit status of
// vqresample's conventions (0 success, 1 conversion failure, 2 bad command
// line, which includes rates that cannot be converted).
#pragma once

#include <ostream>
#include <string>
#include <vector>

class CHostTool {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailure = 1;
  static constexpr int kExitUsage = 2;

  static std::string Usage();
  // args without the program name. Initialises COM on the calling thread for
  // the call.
  static int Run(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
};
