// vqresample as a function: runs one command line and returns the exit
// status (0 success, 1 conversion failure, 2 bad command line).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "FileConverter.h"

class CResampleTool {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailure = 1;
  static constexpr int kExitUsage = 2;

  // args without the program name.
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

  // The warnings a conversion collected, on err.
  static void Warn(const CFileConverter::Result& result, std::ostream& err);
  // The summary line of a converted file (unless quiet) on out, or on err
  // when the samples went to the standard output; warnings on err.
  static void Report(const CFileConverter::Options& options, const CFileConverter::Result& result,
                     bool quiet, std::ostream& out, std::ostream& err);
};
