// Carries a sample position of the input to the output rate: input position p
// lies at output instant p * out / in, and becomes the nearest output sample,
// halves rounded up, in exact integer arithmetic. A position inside the input
// (p <= frames) stays inside the output, whose length is
// ceil(frames * out / in); equal rates leave every position as it is.
#pragma once

#include <cstdint>
#include <limits>

class CPositionScale {
 public:
  CPositionScale() = default;
  CPositionScale(int64_t inRate, int64_t outRate)
      : in(inRate > 0 ? static_cast<uint64_t>(inRate) : 1),
        out(outRate > 0 ? static_cast<uint64_t>(outRate) : 1) {}

  bool Identity() const { return in == out; }

  // floor((2 p out + in) / (2 in)), saturated to 64 bits.
  uint64_t operator()(uint64_t position) const {
    if (in == out) return position;
    const unsigned __int128 scaled = (static_cast<unsigned __int128>(position) * out * 2 + in) /
                                     (static_cast<unsigned __int128>(in) * 2);
    return scaled > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                         : static_cast<uint64_t>(scaled);
  }
  // The same for a 32-bit field, saturated to its range.
  uint32_t Scale32(uint32_t position) const {
    const uint64_t p = (*this)(position);
    return p > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
  }

 private:
  uint64_t in = 1;
  uint64_t out = 1;
};
