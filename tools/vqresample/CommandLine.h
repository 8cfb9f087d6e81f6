// The command line of vqresample, parsed and checked.
#pragma once

#include <string>
#include <vector>

#include "FileConverter.h"

class CCommandLine {
 public:
  enum class Action { Convert, Demo, Help };

  // False with a message for a malformed command line.
  bool Parse(const std::vector<std::string>& args, std::string* pError);

  static std::string Usage();
  // A rate as written on the command line: decimal digits only, within the
  // converter's range. False with a message otherwise.
  static bool ParseRate(const std::string& text, int32_t* pRate, std::string* pError);

  Action action = Action::Demo;
  std::string demoFolder;
  bool quiet = false;
  CFileConverter::Options options;
};
