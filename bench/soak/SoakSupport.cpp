#include "SoakSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace soak {

namespace {

// A "Name:   value kB" line of /proc/self/status.
int64_t StatusKiB(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t value = -1;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      value = std::strtoll(line + length + 1, nullptr, 10);
      break;
    }
  std::fclose(f);
  return value;
}

}  // namespace

// The high-water mark as the kernel reports it now (getrusage's figure is
// only brought up to date at some events).
int64_t PeakRssKiB() {
  return StatusKiB("VmHWM");
}

int64_t CurrentRssKiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  if (got != 2) return -1;
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

}  // namespace soak
