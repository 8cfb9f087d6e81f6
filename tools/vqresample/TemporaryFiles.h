// The temporary files a conversion has open, removed when the process is
// interrupted: INT, TERM and HUP remove every registered file and then end
// the process with the signal's conventional status. Each file is named
// relative to a descriptor of its folder, so it is found even when the
// folder is renamed meanwhile.
#pragma once

#include <string>

class CTemporaryFiles {
 public:
  static constexpr int kSlots = 256;
  static constexpr size_t kMaxName = 64;

  // A slot for the file name in the folder open as folderFd, or -1 when all
  // are taken or the name is too long (the file is then not removed on a
  // signal).
  static int Add(int folderFd, const std::string& name);
  static void Remove(int slot);
  // Installs the handlers (once); the tool's main calls it, tests need not.
  // A file size limit (SIGXFSZ) then fails the write instead of killing
  // the process, so the temporary is removed and the failure reported.
  static void RemoveOnSignals();
};
