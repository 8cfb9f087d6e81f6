// Shared by the soak measurements: memory figures and a clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace soak {

// Peak resident set of the process so far and the current one, in KiB.
int64_t PeakRssKiB();
int64_t CurrentRssKiB();

inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int RunDayStream(int argc, char** argv);
int RunDenormalThroughput(int argc, char** argv);
int RunThreadScaling(int argc, char** argv);

}  // namespace soak
