// CLcg: the fixed-seed generator that the test signals, the block lists and
// the benchmark and fuzz inputs come from: x' = 1664525 x + 1013904223 mod
// 2^32. Its states become samples through integer arithmetic and scalings by
// powers of two only, so every platform gets the same bits; the recorded
// digests rest on them.
#pragma once

#include <cstdint>

namespace vqtest {

class CLcg {
 public:
  explicit CLcg(uint32_t seed) : state(seed) {}

  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // The top 24 bits of the next state, centred: a multiple of 2^-23 in [-1, 1).
  float NextCentred() { return Centred(Next()); }
  // The whole next state as a signed fraction in [-1, 1), rounded to single.
  float NextSigned() { return Signed(Next()); }
  // The top 24 bits of the next state modulo n: a whole number below n.
  uint32_t NextBelow(uint32_t n) { return (Next() >> 8) % n; }

  static float Centred(uint32_t bits) {
    return static_cast<float>(static_cast<int32_t>(bits >> 8) - (1 << 23)) * (1.0f / 8388608.0f);
  }
  static float Signed(uint32_t bits) {
    return static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 2147483648.0f);
  }

 private:
  uint32_t state;
};

}  // namespace vqtest
