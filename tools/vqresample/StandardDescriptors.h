// Descriptors 0, 1 and 2 made valid before any file is opened: a closed one
// is opened to /dev/null. Otherwise the first file the tool opens would take
// its number, and text meant for the standard error (a progress bar) would
// land in it.
#pragma once

class CStandardDescriptors {
 public:
  // False when a closed one cannot be opened (no /dev/null).
  static bool Secure();
  // Whether descriptor fd (0 to 2) was closed when Secure ran: "-" then
  // names no stream, and reading or writing /dev/null in its place would
  // report a conversion that went nowhere as done.
  static bool WasClosed(int fd);
};
