// The temporary files a conversion has open, removed when the process is
// interrupted: INT, TERM and HUP remove every registered file and then end
// the process with the signal's conventional status.
#pragma once

#include <string>

class CTemporaryFiles {
 public:
  static constexpr int kSlots = 256;

  // A slot for path, or -1 when all are taken (the file is then not removed
  // on a signal).
  static int Add(const std::string& path);
  static void Remove(int slot);
  // Installs the handlers (once); the tool's main calls it, tests need not.
  static void RemoveOnSignals();
};
