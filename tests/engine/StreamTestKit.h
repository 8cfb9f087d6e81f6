// Signals and a block driver shared by the engine's stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Status.h"
#include "ResampleEngine.h"

namespace stream_test {

// Smooth noise from integer arithmetic and float + and * only, so the input
// bits are the same on every platform.
inline std::vector<float> SmoothNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  float y1 = 0.0f, y2 = 0.0f;
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float x = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) *
                    (1.0f / 8388608.0f);
    y1 = y1 + 0.05f * (x - y1);
    y2 = y2 + 0.05f * (y1 - y2);
    v[i] = 4.0f * y2;
  }
  return v;
}

// Uniform samples in [-1, 1), never zero.
inline std::vector<float> RandomBlock(int n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    v[i] = static_cast<float>((state >> 8) % 2001u) * 0.001f - 1.0f + 0.0005f;
  }
  return v;
}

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
    int size = shortest + static_cast<int>((state >> 8) % static_cast<uint32_t>(longest - shortest + 1));
    if (rest <= longest)
      size = rest;
    else if (rest - size < shortest)
      size = rest - shortest;
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

inline constexpr int kIrregular[] = {1024, 14, 2000, 15, 333, 100, 3001, 511, 64, 17, 29, 777, 2500, 48};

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

inline uint64_t Fnv1a(uint64_t h, const void* data, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace stream_test
