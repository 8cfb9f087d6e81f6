// Shared by the soak measurements: memory figures, a clock, block sizes.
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

// Irregular block sizes in [shortest, longest] from a fixed-seed generator.
class BlockSizes {
 public:
  BlockSizes(int32_t shortest, int32_t longest, uint32_t seed)
      : lo(shortest), hi(longest), state(seed) {}
  int32_t Next() {
    state = state * 1664525u + 1013904223u;
    return lo + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  int32_t lo, hi;
  uint32_t state;
};

int RunDayStream(int argc, char** argv);
int RunDenormalThroughput(int argc, char** argv);
int RunThreadScaling(int argc, char** argv);

}  // namespace soak
