// The command line of vqresample, parsed and checked.
#pragma once

#include <string>
#include <vector>

#include "FileConverter.h"

class CCommandLine {
 public:
  // Usage: no arguments at all; Batch: -o DIR with input files.
  enum class Action { Convert, Batch, Demo, Help, Version, Usage };

  // False with a message for a malformed command line.
  bool Parse(const std::vector<std::string>& args, std::string* pError);

  static std::string Usage();
  static std::string Version();
  // A rate as written on the command line: decimal digits only, within the
  // converter's range. False with a message otherwise.
  static bool ParseRate(const std::string& text, int32_t* pRate, std::string* pError);

  Action action = Action::Usage;
  std::string demoFolder;
  bool quiet = false;
  CFileConverter::Options options;  // the template for every file of a batch
  std::vector<std::string> inputs;  // a batch's input files
  std::string outputFolder;         // a batch's output folder
};
