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

 private:
  // What the arguments said so far, before the checks that need them all.
  struct Seen {
    std::vector<std::string> files;
    bool demo = false;
    bool rate = false;
    bool progress = false;
    bool folder = false;
    bool literal = false;  // after "--" every argument is a file name
    bool rawInput = false;
    bool inputDetails = false;  // any of the --input-* descriptions
    bool done = false;          // --help or --version: nothing else matters
  };

  bool ParseArgument(const std::vector<std::string>& args, size_t* pIndex, Seen* pSeen,
                     std::string* pError);
  bool ParseOption(const std::string& name, const std::string& value, Seen* pSeen,
                   std::string* pError);
  bool ParseInputOption(const std::string& name, const std::string& value, Seen* pSeen,
                        std::string* pError);
  bool Complete(const Seen& seen, std::string* pError);
  bool CompleteDemo(const Seen& seen, std::string* pError);
  bool CompleteBatch(const Seen& seen, std::string* pError);
  bool CompleteConvert(const Seen& seen, std::string* pError);
  bool CheckRawInput(const Seen& seen, std::string* pError) const;
};
