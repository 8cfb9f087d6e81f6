// Signals, block lists and a block driver shared by the engine's stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Digest.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "TestSignals.h"

namespace stream_test {

using vqtest::GridNoise;
using vqtest::SmoothNoise;

// Block sizes in [shortest, longest] from a fixed-seed generator, adding up
// to n. The last block is never shorter than shortest provided longest is at
// least twice shortest or n is a multiple of longest.
inline std::vector<int> RandomBlocks(int n, int shortest, int longest, uint32_t seed) {
  std::vector<int> sizes;
  uint32_t state = seed;
  int used = 0;
  while (used < n) {
    state = state * 1664525u + 1013904223u;
    const int rest = n - used;
    int size =
        shortest + static_cast<int>((state >> 8) % static_cast<uint32_t>(longest - shortest + 1));
    if (rest <= longest)
      size = rest;
    else if (rest - size < shortest)
      size = rest - shortest;
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

inline constexpr int kIrregular[] = {1024, 14, 2000, 15, 333, 100,  3001,
                                     511,  64, 17,   29, 777, 2500, 48};

// Splits n samples into the irregular sizes, cycling, none shorter than 14.
inline std::vector<int> IrregularBlocks(int n) {
  std::vector<int> sizes;
  int used = 0;
  for (int i = 0; used < n; ++i) {
    int size = kIrregular[i % (sizeof kIrregular / sizeof kIrregular[0])];
    if (n - used - size < 14) size = n - used;
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

struct StreamResult {
  std::vector<float> samples;
  std::vector<int32_t> counts;  // per block, the flush last
};

constexpr uint32_t kGuardBits = 0x7fc01234u;

// Streams the signal in the given blocks and flushes. Each call gets an output
// buffer of GetMaximumNofOutputSamples(roomFor) with a guard zone behind it,
// roomFor being the block (for the flush: flushRoomFor); nothing may be
// written past the count reported.
inline StreamResult Stream(CResampleEngine& engine, const std::vector<float>& signal,
                           const std::vector<int>& sizes, int32_t flushRoomFor) {
  StreamResult r;
  size_t at = 0;
  for (size_t b = 0; b <= sizes.size(); ++b) {
    const bool flush = b == sizes.size();
    const int32_t n = flush ? 0 : sizes[b];
    const int32_t room = engine.GetMaximumNofOutputSamples(flush ? flushRoomFor : n);
    EXPECT_GT(room, 0);
    if (room <= 0) return r;
    std::vector<float> out(room + 16);
    for (float& v : out) std::memcpy(&v, &kGuardBits, 4);
    int32_t produced = -1;
    const int32_t status =
        engine.DoBlock(n, flush ? nullptr : signal.data() + at, &produced, out.data());
    EXPECT_EQ(status, VQStatus::kOk) << "block " << b;
    if (status != VQStatus::kOk) return r;
    EXPECT_LE(produced, room) << "block " << b;
    for (size_t i = produced; i < out.size(); ++i) {
      uint32_t bits;
      std::memcpy(&bits, &out[i], 4);
      EXPECT_EQ(bits, kGuardBits) << "written past the count in block " << b;
      if (bits != kGuardBits) break;
    }
    r.counts.push_back(produced);
    r.samples.insert(r.samples.end(), out.begin(), out.begin() + produced);
    at += n;
  }
  return r;
}

using vqtest::Fnv1a;

}  // namespace stream_test
