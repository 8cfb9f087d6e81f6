// Converts many files into one folder: each under its own name (with the
// container's extension when --format changes it), in parallel over files
// and, within a file, over channels, with one progress bar for the whole
// batch. Every output is written as safely as a single one; a file that fails
// is reported and the others still finish.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "FileConverter.h"

class CBatchConverter {
 public:
  // The output name of input in folder; container 0 keeps the name.
  static std::string OutputPath(const std::string& folder, const std::string& input, int container);

  // Returns the exit status: 0 all converted, 1 any file failed, 2 the batch
  // cannot start (bad folder, clashing output names).
  static int Run(const std::vector<std::string>& inputs, const std::string& folder,
                 const CFileConverter::Options& options, bool quiet, std::ostream& out,
                 std::ostream& err);
};
