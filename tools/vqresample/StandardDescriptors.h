// Descriptors 0, 1 and 2 made valid before any file is opened: a closed one
// is opened to /dev/null. Otherwise the first file the tool opens would take
// its number, and text meant for the standard error (a progress bar) would
// land in it.
#pragma once

class CStandardDescriptors {
 public:
  // False when a closed one cannot be opened (no /dev/null).
  static bool Secure();
};
